#include "pdf/document.h"

namespace KorExtract {

size_t KorPdfDocument::count_pages() const {
  // Never mixes the two lists: the fallback streams count only without a page tree.
  return !page_ids.empty() ? page_ids.size() : fallback_content_ids.size();
}

// Every cache lives as long as the document; kept for the Python method of the same name.
void KorPdfDocument::clear_page_cache() {}

}  // namespace KorExtract
