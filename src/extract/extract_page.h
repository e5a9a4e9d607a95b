// Text extraction of one page: from a page index to its extracted page and geometry.
#pragma once

#include <memory>

#include "extract/extracted_page.h"
#include "pdf/document.h"

// Throws std::runtime_error("page_index out of range") for an index outside the page list.
// The document is only read; several threads may extract pages of one document at once.
ExtractedPage extract_page(std::shared_ptr<KorExtract::KorPdfDocument>& document, int page_index);
