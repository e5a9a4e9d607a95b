// Text insertion into many pages in one call: fonts chosen and embedded once, pages worked on
// worker threads, everything saved as one incremental update.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "insert_text/export.h"
#include "insert_text/text_tasks.h"
#include "pdf/document.h"

namespace Korvane {

// The document's bytes followed by one incremental update that draws every box, or an empty
// vector when there is nothing to do (no document, no page, no text and no font). Throws
// std::runtime_error for an encrypted document, a page index outside the document, boxes with
// text when no font is found anywhere, or an update the document core refuses to save; the
// first error of a worker thread is thrown once all of them have been joined. threads < 1
// means the hardware concurrency.
KORVANE_EXPORT std::vector<uint8_t> InsertTextToMultiplePages(
    KorExtract::KorPdfDocument* document, const PageTaskMap& tasks,
    const std::string& fonts_dir, std::function<void(int, int)> progress, int threads);

// Replaces the /Contents entry of a page object's text so that the page draws q, its old
// content, Q, then the stream `added`. A referenced array object is edited and stored in
// replaced_objects instead. Entries it cannot understand are left as they are.
void wrap_page_contents(KorExtract::KorPdfDocument& document, std::string& page_text, int q,
                        int Q, int added, KorExtract::ObjectTextMap& replaced_objects);

// "XXXXXX": six upper-case letters derived from the slot's count s.
std::string subset_tag(int s);

}  // namespace Korvane
