#include "redact/redaction_update.h"

#include <set>

#include "pdf/object_revisions.h"
#include "pdf/page_content_writer.h"
#include "redact/stream_uses.h"
#include "redact/superseded_streams.h"

namespace korvane {

std::vector<uint8_t> save_redaction_update(KorExtract::KorPdfDocument& doc,
                                           const KorExtract::PageContentMap& pages,
                                           const KorRedactedForms& forms,
                                           const std::map<int, KorRedactDrawnCopies>& page_draws) {
  if (pages.empty()) return {};
  std::set<int> call_pages;
  for (const auto& [page, content] : pages) call_pages.insert(page);
  KorExtract::ObjectRevisions revisions(doc);
  // What the pages drew, in this revision and the earlier ones, and the forms whose copies
  // might be written over them: each is superseded unless something else still uses it.
  const std::set<int> drawn = streams_drawn_in_any_revision(doc, revisions, call_pages);
  std::set<int> candidates = drawn;
  for (const KorRedactedForm& copy : forms.copies) candidates.insert(copy.original);
  const KorStreamUses uses = find_stream_uses(doc, call_pages, forms, candidates, {});
  const KorFormCopyUpdate copies =
      form_copy_update(doc, forms, page_draws, call_pages.size(), uses.used);
  const KorExtract::SupersededData superseded =
      find_superseded_data(doc, revisions, drawn, uses.used, copies.rewritten);
  return KorExtract::save_pages_content_update(doc, pages, {}, superseded, copies.extras);
}

}  // namespace korvane
