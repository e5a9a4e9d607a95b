// Where a file's tail says its newest cross-reference section starts: the number after the
// last "startxref". Opening, the revision walk and the trailer of an update all start there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace KorExtract {

struct StartxrefTail {
  // The number after the last "startxref" that is followed, after text white space, by a
  // decimal number of 0 or more; none when no keyword is.
  std::optional<uint64_t> offset;
  // The file's last "startxref" is followed by no such number: the newest revision's section
  // cannot be located, and offset, when there is one, names an earlier revision's.
  bool final_unreadable = false;
};

// Searches backward from the end; never reads outside [data, data + size).
StartxrefTail find_startxref(const uint8_t* data, size_t size);

}  // namespace KorExtract
