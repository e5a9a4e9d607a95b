// Redaction of many pages on worker threads, and the save of the result as one update. Pure
// C++: the caller releases the interpreter lock around both and makes Python objects after.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "pdf/document.h"
#include "pdf/incremental_types.h"
#include "redact/form_copies.h"

namespace KorExtract {

// Page index to rectangles x0, top, x1, bottom in display coordinates.
using PageRectsMap = std::map<int, std::vector<std::array<float, 4>>>;

struct RedactionResult {
  PageContentMap pages;   // every page of the document named, content empty when it has none
  korvane::KorRedactedForms forms;  // the copies redacted placements draw, of every page
  std::map<int, korvane::KorRedactDrawnCopies> page_draws;  // the copies each page draws
};

// A page that cannot be rewritten (content that does not decode, an object the writers cannot
// write, a limit reached) throws std::runtime_error naming it; pages outside the document are
// left out.

// One page, on the calling thread.
RedactionResult redact_one_page(KorPdfDocument& doc, int page_index,
                                const std::vector<std::array<float, 4>>& rects);

// Every page of the map on thread_count threads; the pages' form copies are merged in page
// order. Every page that cannot be rewritten is named in one error, thrown once all threads
// are joined; other errors (allocation) are thrown as they are.
RedactionResult redact_pages_on_threads(const std::shared_ptr<KorPdfDocument>& doc,
                                        const PageRectsMap& page_rects, int thread_count);

// The document's bytes and one update holding the result: the pages' contents, the form
// copies and the pages' resources naming them, with the superseded content streams defined as
// null and the superseded stream data (of those and of the forms no page draws any more)
// blanked in place; empty when nothing can be written.
std::vector<uint8_t> save_redaction(KorPdfDocument& doc, const RedactionResult& result);

}  // namespace KorExtract
