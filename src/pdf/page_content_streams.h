// The content stream objects of one page, and its content with a report of undecodable data.
// KorPdfDocument::get_page_content (document.h) joins the same streams.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/pdf_object.h"

namespace KorExtract {

class KorPdfDocument;

// The page's /Contents streams in the order they are joined, each once (arrays held in their
// own objects followed); a fallback page gives its one stream. Empty for an index without one.
std::vector<std::shared_ptr<const KorPdfObject>> page_content_streams(KorPdfDocument& doc,
                                                                      int page_index);

// get_page_content's bytes; decoded becomes false when some stream's filters decoded nothing
// (the stream then gives no content) or stopped at an output bound (the stream gives only the
// start of its content), or the content passed its size limit and was cut. Flate data cut short counts as decoded: it gives what other readers
// show of it.
std::vector<uint8_t> page_content_checked(KorPdfDocument& doc, int page_index, bool& decoded);

}  // namespace KorExtract
