#include "redact/redaction_update.h"

#include <set>

#include "pdf/page_content_writer.h"
#include "redact/superseded_streams.h"

namespace korvane {

std::vector<uint8_t> save_redaction_update(KorExtract::KorPdfDocument& doc,
                                           const KorExtract::PageContentMap& pages,
                                           const KorRedactedForms& forms,
                                           const std::map<int, KorRedactDrawnCopies>& page_draws) {
  if (pages.empty()) return {};
  std::set<int> rewritten_pages;
  for (const auto& [page, content] : pages) rewritten_pages.insert(page);
  const KorFormCopyUpdate copies = form_copy_update(doc, forms, page_draws, rewritten_pages);
  const KorExtract::SupersededData superseded =
      find_superseded_data(doc, pages, copies.rewritten);
  return KorExtract::save_pages_content_update(doc, pages, {}, superseded, copies.extras);
}

}  // namespace korvane
