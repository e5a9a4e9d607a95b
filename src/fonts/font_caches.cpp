// The document is made and destroyed where its font caches are complete types: one allocation
// per document, none per look-up.
#include "fonts/font_caches.h"

#include "pdf/document.h"

namespace KorExtract {

KorPdfDocument::KorPdfDocument() : font_caches(std::make_unique<FontCaches>()) {}

KorPdfDocument::~KorPdfDocument() = default;

}  // namespace KorExtract
