#include "redact/redaction_jobs.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "fonts/display_matrix.h"
#include "pdf/decode_budget.h"
#include "pdf/incremental_types.h"
#include "pdf/page_workers.h"
#include "redact/form_copies.h"
#include "redact/page_redaction.h"
#include "redact/redaction_update.h"

namespace korvane {

namespace {

using KorExtract::KorPdfDocument;

struct PageJob {
  int page = 0;
  std::vector<std::array<float, 4>> rects;
};

struct RedactionResult {
  // Every page of the document named, content empty when it has none.
  KorExtract::PageContentMap pages;
  KorRedactedForms forms;  // the copies redacted placements draw, of every page
  std::map<int, KorRedactDrawnCopies> page_draws;  // the copies each page draws
};

// A page of the call that cannot be redacted, and why.
class PageFailure : public std::runtime_error {
 public:
  PageFailure(int page, const std::string& reason)
      : std::runtime_error("cannot redact page " + std::to_string(page) + ": " + reason),
        item("page " + std::to_string(page) + ": " + reason) {}
  std::string item;
};

struct PageOutcome {
  std::vector<uint8_t> content;
  KorRedactedForms forms;
  std::string failure;  // empty when the page was redacted
};

bool in_document(const KorPdfDocument& doc, int page) {
  return page >= 0 && static_cast<size_t>(page) < doc.count_pages();
}

// The writers pass over objects they cannot read; such a page would keep its old content, and
// a placement would draw a copy of a form that cannot be written.
void check_writable(KorPdfDocument& doc, int page, const KorRedactedForms& forms) {
  if (doc.page_ids.empty()) {
    throw PageFailure(page,
                      "the document has no readable page tree, its pages are content streams "
                      "found without one");
  }
  const int id = doc.page_ids[static_cast<size_t>(page)];
  if (id < 0) throw PageFailure(page, "it is written inside its parent's /Kids");
  const auto obj = doc.read_shared_obj(id);
  if (obj->num <= 0 || obj->dict.empty()) {
    throw PageFailure(page, "its page object cannot be written");
  }
  std::set<int> checked;
  for (const KorRedactedForm& copy : forms.copies) {
    if (!checked.insert(copy.original).second) continue;
    const auto form = doc.read_shared_obj(copy.original);
    if (form->num <= 0 || form->dict.empty()) {
      throw PageFailure(page,
                        "form XObject " + std::to_string(copy.original) + " cannot be written");
    }
  }
}

// The page redacted with its rectangles in the display space of the page outputs; forms
// receives its form copies. Content that does not decode and limits reached fail the page
// (PageFailure); a page of the document always has content to write, empty when it has none.
std::vector<uint8_t> redact_with_display(KorPdfDocument& doc, const PageJob& job,
                                         KorRedactedForms& forms) {
  std::vector<KorRedactZone_TopDown> zones;
  zones.reserve(job.rects.size());
  for (const auto& r : job.rects) zones.push_back({r[0], r[1], r[2], r[3]});
  const KorExtract::DisplayMatrix m =
      KorExtract::page_display_matrix(doc.get_page_geometry(job.page));
  const std::array<float, 6> matrix{m.a, m.b, m.c, m.d, m.e, m.f};
  try {
    std::vector<uint8_t> content = KorvanE_RedactPage(doc, job.page, zones, forms, matrix.data());
    if (in_document(doc, job.page)) check_writable(doc, job.page, forms);
    return content;
  } catch (const PageFailure&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PageFailure(job.page, e.what());
  }
}

// Every failed page named in one error, the first ones in full.
void throw_failures(const std::vector<std::string>& failures) {
  if (failures.empty()) return;
  constexpr size_t kNamed = 20;
  std::string message = "cannot redact ";
  for (size_t i = 0; i < failures.size() && i < kNamed; ++i) {
    if (i > 0) message += "; ";
    message += failures[i];
  }
  if (failures.size() > kNamed) {
    message += "; and " + std::to_string(failures.size() - kNamed) + " more pages";
  }
  throw std::runtime_error(message);
}

RedactionResult redact_one_page(KorPdfDocument& doc, int page_index,
                                const std::vector<std::array<float, 4>>& rects) {
  RedactionResult result;
  std::vector<uint8_t> content = redact_with_display(doc, PageJob{page_index, rects}, result.forms);
  if (in_document(doc, page_index)) {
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
  auto job = [doc, shared_jobs, budget = KorExtract::thread_decode_budget()](int i) {
    const KorExtract::DecodeBudgetScope in_call(budget);
    PageOutcome outcome;
    try {
      outcome.content =
          redact_with_display(*doc, (*shared_jobs)[static_cast<size_t>(i)], outcome.forms);
    } catch (const PageFailure& failure) {
      outcome = PageOutcome{};
      outcome.failure = failure.item;
    }
    return outcome;
  };
  std::vector<PageOutcome> outcomes =
      KorExtract::run_page_jobs(static_cast<int>(shared_jobs->size()), job, thread_count);
  std::vector<std::string> failures;
  for (const PageOutcome& o : outcomes) {
    if (!o.failure.empty()) failures.push_back(o.failure);
  }
  throw_failures(failures);

  RedactionResult result;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    PageOutcome& o = outcomes[i];
    const int page = (*shared_jobs)[i].page;
    if (!in_document(*doc, page)) continue;
    result.pages[page] = std::move(o.content);
    result.page_draws[page] = merge_redacted_forms(result.forms, o.forms);
    o.forms = {};
  }
  return result;
}

// Why a call none of whose pages is in the document saves nothing.
std::string no_page_reason(const KorPdfDocument& doc, const std::vector<int>& requested) {
  if (requested.empty()) return "no page to redact";
  constexpr size_t kNamed = 20;
  std::string pages;
  for (size_t i = 0; i < requested.size() && i < kNamed; ++i) {
    if (i > 0) pages += ", ";
    pages += std::to_string(requested[i]);
  }
  if (requested.size() > kNamed) {
    pages += " and " + std::to_string(requested.size() - kNamed) + " more";
  }
  return std::string(requested.size() == 1 ? "no page " : "no pages ") + pages +
         " in the document, which has " + std::to_string(doc.count_pages()) + " pages";
}

std::vector<uint8_t> save_redaction(KorPdfDocument& doc, const RedactionResult& result,
                                    const std::vector<int>& requested) {
  if (result.pages.empty()) throw RedactionNotSaved(no_page_reason(doc, requested));
  std::vector<uint8_t> saved;
  try {
    saved = save_redaction_update(doc, result.pages, result.forms, result.page_draws);
  } catch (const RedactionPageFailures& e) {
    throw_failures(e.items);
  } catch (const std::runtime_error& e) {
    // The copies could not be named: every page drawing one fails with them.
    std::string reason = e.what();
    const std::string prefix = "redaction: ";
    if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
    std::vector<std::string> failures;
    for (const auto& [page, draws] : result.page_draws) {
      if (!draws.empty()) failures.push_back("page " + std::to_string(page) + ": " + reason);
    }
    throw_failures(failures);
    throw;
  }
  if (saved.empty()) {
    const std::string reason = doc.last_save_error();
    throw RedactionNotSaved(reason.empty() ? "the update could not be written" : reason);
  }
  return saved;
}

}  // namespace

std::vector<uint8_t> redact_page(KorPdfDocument& doc, int page_index,
                                 const std::vector<std::array<float, 4>>& rects) {
  const KorExtract::CallDecodeBudget decode_budget(doc.size);
  const RedactionResult result = redact_one_page(doc, page_index, rects);
  return save_redaction(doc, result, {page_index});
}

std::vector<uint8_t> redact_pages(std::shared_ptr<KorPdfDocument> doc,
                                  const PageRectsMap& page_rects) {
  const KorExtract::CallDecodeBudget decode_budget(doc->size);
  const int threads = KorExtract::worker_thread_count(static_cast<int>(page_rects.size()));
  const RedactionResult result = redact_pages_on_threads(doc, page_rects, threads);
  std::vector<int> requested;
  for (const auto& [page, rects] : page_rects) requested.push_back(page);
  return save_redaction(*doc, result, requested);
}

}  // namespace korvane
