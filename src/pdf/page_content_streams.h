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

// get_page_content's bytes; decoded becomes false when some stream's filters did not decode
// (its raw bytes then stand in its place) or the content passed its size limit and was cut.
std::vector<uint8_t> page_content_checked(KorPdfDocument& doc, int page_index, bool& decoded);

}  // namespace KorExtract
