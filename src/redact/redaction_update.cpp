#include "redact/redaction_update.h"

#include <map>
#include <set>

#include "pdf/object_revisions.h"
#include "pdf/page_content_writer.h"
#include "pdf/revision_pages.h"
#include "redact/drawn_streams.h"
#include "redact/stream_uses.h"
#include "redact/stripped_lists.h"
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
  // The objects that were these pages at their positions in some revision's own page tree.
  const std::map<int, std::set<int>> earlier_pages =
      KorExtract::pages_at_positions_in_revisions(doc, revisions, call_pages);
  // What the pages drew, in this revision and the earlier ones, and the forms whose copies
  // might be written over them: each is superseded unless something else still uses it.
  const KorDrawnStreams drawn_streams =
      streams_drawn_in_any_revision(doc, revisions, call_pages, earlier_pages);
  if (!drawn_streams.failures.empty()) {
    std::vector<std::string> failures;
    for (const auto& [page, reason] : drawn_streams.failures) {
      failures.push_back("page " + std::to_string(page) + ": " + reason);
    }
    throw RedactionPageFailures(std::move(failures));
  }
  const std::set<int>& drawn = drawn_streams.drawn;
  std::set<int> candidates = drawn;
  for (const KorRedactedForm& copy : forms.copies) candidates.insert(copy.original);
  // Lists whose replacement text went with removed glyphs, unless the written content still
  // names them.
  std::set<std::string> list_names;
  for (const KorStrippedList& list : forms.stripped_lists) {
    if (forms.named_lists.count(list.name) == 0) list_names.insert(list.name);
  }
  const KorStreamUses uses = find_stream_uses(doc, call_pages, forms, candidates, list_names);
  std::set<KorStrippedList> lists;
  for (const KorStrippedList& list : forms.stripped_lists) {
    if (list_names.count(list.name) != 0 && uses.named_lists.count(list.name) == 0) {
      lists.insert(list);
    }
  }
  std::set<int> overwritten;
  for (const KorRedactedForm& copy : forms.copies) {
    if (uses.used.count(copy.original) == 0) overwritten.insert(copy.original);
  }
  const KorListUpdate list_update =
      stripped_list_update(doc, revisions, lists, overwritten, earlier_pages);

  KorFormCopyUpdate copies =
      form_copy_update(doc, forms, page_draws, uses.used, list_update.copy_bases);
  KorExtract::PageUpdateExtras& extras = copies.extras;
  for (const auto& [page, paths] : list_update.page_paths) {
    // A /Resources the update writes holds the lists too: the page's own, or the copy of the
    // page's resources that names the form copies.
    auto written = extras.page_resources.find(page);
    if (written != extras.page_resources.end()) {
      written->second = strip_lists(written->second, paths);
    } else if (list_update.pages_holding.count(page) != 0) {
      extras.page_resources[page] = strip_lists(doc.find_page_resources(page), paths);
    }
  }
  extras.objects.insert(list_update.objects.begin(), list_update.objects.end());

  KorExtract::SupersededData superseded =
      find_superseded_data(doc, revisions, drawn, uses.used, copies.rewritten);
  superseded.blanked.insert(superseded.blanked.end(), list_update.blanked.begin(),
                            list_update.blanked.end());
  return KorExtract::save_pages_content_update(doc, pages, {}, superseded, extras);
}

}  // namespace korvane
