// The update that saves one redaction: new page contents, the form copies and the pages'
// resources naming them, with what they supersede nulled and blanked.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/incremental_types.h"
#include "redact/form_copies.h"

namespace korvane {

// Pages of the call that the update cannot leave without their removed text, each named as
// "page N: why".
class RedactionPageFailures : public std::runtime_error {
 public:
  explicit RedactionPageFailures(std::vector<std::string> pages)
      : std::runtime_error("cannot redact " + pages.front()), items(std::move(pages)) {}
  std::vector<std::string> items;
};

// The document's bytes followed by the update; empty when the writers cannot write it.
// page_draws gives, for pages of `pages`, the copies their new content draws. Throws
// std::runtime_error when the copies cannot be named safely (form_copy_update), and
// RedactionPageFailures when an earlier version of a page draws what no pass reads.
std::vector<uint8_t> save_redaction_update(KorExtract::KorPdfDocument& doc,
                                           const KorExtract::PageContentMap& pages,
                                           const KorRedactedForms& forms,
                                           const std::map<int, KorRedactDrawnCopies>& page_draws);

}  // namespace korvane
