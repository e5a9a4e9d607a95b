/*
 * Turns the rectangles asked for each page into rewritten page content and form copies, on the
 * calling thread or on workers, for save_redaction to write as one update. Each page becomes a
 * PageJob. redact_with_display turns its rectangles into zones and passes them, with the page's
 * display matrix, to the redaction core, which returns the new content and fills the forms it is
 * given. On threads, each outcome is matched to its job by index and folded into one
 * RedactionResult. A page whose content comes back empty gets no entry in pages or page_draws.
 */
#include "module/redaction_jobs.h"

#include <set>
#include <utility>

#include "module/display_matrix.h"
#include "module/page_workers.h"
#include "pdf/decode_budget.h"
#include "redact/page_redaction.h"
#include "redact/redaction_update.h"

namespace KorExtract {

namespace {

struct PageJob {
  int page = 0;
  std::vector<std::array<float, 4>> rects;
};

struct PageOutcome {
  std::vector<uint8_t> content;
  korvane::KorRedactedForms forms;
};

// The page redacted with its display matrix; forms receives its form copies.
std::vector<uint8_t> redact_with_display(KorPdfDocument& doc, const PageJob& job,
                                         korvane::KorRedactedForms& forms) {
  std::vector<korvane::KorRedactZone_TopDown> zones;
  zones.reserve(job.rects.size());
  // Each rectangle's four numbers, x0, top, x1 and bottom in display coordinates, become one zone
  // unchanged.
  for (const auto& r : job.rects) zones.push_back({r[0], r[1], r[2], r[3]});
  const DisplayMatrix m = page_display_matrix(doc.get_page_geometry(job.page));
  const float matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  return korvane::KorvanE_RedactPage(doc, job.page, zones, forms, matrix);
}

}  // namespace

RedactionResult redact_one_page(KorPdfDocument& doc, int page_index,
                                const std::vector<std::array<float, 4>>& rects) {
  RedactionResult result;
  std::vector<uint8_t> content =
      redact_with_display(doc, PageJob{page_index, rects}, result.forms);
  // An empty content leaves the page out, though result.forms keeps whatever the core wrote into
  // it.
  if (!content.empty()) {
    result.pages[page_index] = std::move(content);
    result.page_draws[page_index] = result.forms.top_draws;
  }
  return result;
}

RedactionResult redact_pages_on_threads(const std::shared_ptr<KorPdfDocument>& doc,
                                        const PageRectsMap& page_rects, int thread_count) {
  std::vector<PageJob> jobs;
  for (const auto& [page, rects] : page_rects) jobs.push_back(PageJob{page, rects});
  const std::shared_ptr<const std::vector<PageJob>> shared_jobs =
      std::make_shared<const std::vector<PageJob>>(std::move(jobs));
  // Each thread holds its own share of the document and the jobs while it runs.
  // The workers spend the budget of the call that started them.
  auto job = [doc, shared_jobs, budget = thread_decode_budget()](int i) {
    const DecodeBudgetScope in_call(budget);
    PageOutcome outcome;
    outcome.content = redact_with_display(*doc, (*shared_jobs)[static_cast<size_t>(i)],
                                          outcome.forms);
    return outcome;
  };
  std::vector<PageOutcome> outcomes =
      run_page_jobs(static_cast<int>(shared_jobs->size()), job, thread_count);

  RedactionResult result;
  // outcomes[i] belongs to job i, and the jobs were built in the map's ascending page order, so
  // the form copies are merged page by page.
  for (size_t i = 0; i < outcomes.size(); ++i) {
    PageOutcome& o = outcomes[i];
    // A skipped page's forms are not merged.
    if (o.content.empty()) continue;
    const int page = (*shared_jobs)[i].page;
    result.pages[page] = std::move(o.content);
    result.page_draws[page] = korvane::merge_redacted_forms(result.forms, o.forms);
    // Resetting the merged outcome frees its copies while the later pages are still folded.
    o.forms = {};
  }
  return result;
}

std::vector<uint8_t> save_redaction(KorPdfDocument& doc, const RedactionResult& result) {
  return korvane::save_redaction_update(doc, result.pages, result.forms, result.page_draws);
}

}  // namespace KorExtract
