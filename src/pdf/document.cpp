#include "pdf/document.h"

namespace KorExtract {

size_t KorPdfDocument::count_pages() const {
  // Never mixes the two lists: the fallback streams count only without a page tree.
  return !page_ids.empty() ? page_ids.size() : fallback_content_ids.size();
}

// Every cache lives as long as the document; kept for the Python method of the same name.
void KorPdfDocument::clear_page_cache() {}

// The object-stream index is complete once the document is open; callers that read it
// still call this first, so it stays as a no-op.
void KorPdfDocument::build_objstm_index() {}

}  // namespace KorExtract
