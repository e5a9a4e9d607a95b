// How a page's new content takes over from its old content. Readers join a page's streams into
// one content, so whatever the old content leaves open (a string, an array, a dictionary, marked
// content, saved states) would take in the new text: the new stream starts with the bytes that
// close it. Where no bytes can (an inline image left open, or a point where a reader stops
// reading the page), the page is refused with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Korvane {

struct OldContentClosing {
  // Q operators of the old content that find nothing saved: each needs a q of its own in front
  // of the old content, beside the driver's wrapper q.
  size_t unmatched_restores = 0;
  // The bytes the new stream starts with, read after the old content and the driver's
  // wrapper stream "\nQ\n".
  std::string prefix;
};

// content: the old content as readers join it. Throws std::runtime_error with the reason when
// no bytes let every reader read what follows it.
OldContentClosing close_old_content(const std::vector<uint8_t>& content);

}  // namespace Korvane
