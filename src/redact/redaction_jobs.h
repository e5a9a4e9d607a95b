// Redaction of one call's pages (many on worker threads) and the save of the result as one
// update. Pure C++: a caller from Python releases the interpreter lock around it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pdf/document.h"

namespace korvane {

// Page index to rectangles x0, top, x1, bottom in the display coordinates of the page outputs
// (page_display_matrix).
using PageRectsMap = std::map<int, std::vector<std::array<float, 4>>>;

// Both return the document's bytes and one update holding the result: the pages' contents,
// the form copies and the pages' resources naming them, with the superseded content streams
// defined as null and the superseded stream data (of those and of the forms no page draws any
// more) blanked in place; never empty. Decoding is charged to one budget for the call.
// A page that cannot be rewritten (content that does not decode, an object the writers cannot
// write, a limit reached) throws std::runtime_error naming it; pages outside the document are
// left out. A call that has nothing to save throws RedactionNotSaved.

// Nothing was saved, and why: no page of the call is in the document, or the writers refused
// the update (the reason they keep in KorPdfDocument::last_save_error).
class RedactionNotSaved : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One page, on the calling thread.
std::vector<uint8_t> redact_page(KorExtract::KorPdfDocument& doc, int page_index,
                                 const std::vector<std::array<float, 4>>& rects);

// Every page of the map on the page workers (one thread per hardware thread); the pages' form
// copies are merged in page order. Every page that cannot be rewritten is named in one error,
// thrown once all threads are joined; other errors (allocation) are thrown as they are. The
// call holds its own share of the document while it runs.
std::vector<uint8_t> redact_pages(std::shared_ptr<KorExtract::KorPdfDocument> doc,
                                  const PageRectsMap& page_rects);

}  // namespace korvane
