// Text insertion into many pages in one call: fonts chosen and embedded once, pages worked on
// worker threads, everything saved as one incremental update.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "insert_text/export.h"
#include "insert_text/old_contents.h"
#include "insert_text/text_tasks.h"
#include "pdf/document.h"

namespace Korvane {

// The document's bytes followed by one incremental update that draws every box, or an empty
// vector when there is nothing to do (no document, no page, no text and no font). Throws
// std::runtime_error for an encrypted document, a page index outside the document, boxes with
// text when no font is found anywhere, a page dictionary it cannot read, or an update the
// document core refuses to save; std::invalid_argument naming the page and the box for a box
// whose size is not above 0, whose numbers would not stay finite or whose text no font
// covers, before any work. The first error of a worker thread is thrown once all of them have
// been joined. threads < 1 means the hardware concurrency.
KORVANE_EXPORT std::vector<uint8_t> InsertTextToMultiplePages(
    KorExtract::KorPdfDocument* document, const PageTaskMap& tasks,
    const std::string& fonts_dir, std::function<void(int, int)> progress, int threads);

// The page dictionary page_dict with its own /Contents entry set so that the page draws the
// stream q (its saves), its old content, Q, then the stream `added` (objects q, Q and added,
// generation 0). The references of a referenced array object are copied into the page's new
// array, so that a page sharing that object is not changed; elements of an array that are not
// references, and references to objects that objects does not carry, are left out. A page
// without content, or whose entry names none, draws added alone. Throws std::runtime_error
// when the dictionary or its entry cannot be read.
std::string wrap_page_contents(OldContentObjects& objects, const std::string& page_dict, int q,
                               int Q, int added);

// "XXXXXX": six upper-case letters derived from the slot's count s.
std::string subset_tag(int s);

}  // namespace Korvane
