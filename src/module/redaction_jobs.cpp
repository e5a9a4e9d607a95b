#include "module/redaction_jobs.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "module/display_matrix.h"
#include "module/page_workers.h"
#include "pdf/decode_budget.h"
#include "pdf/page_content_writer.h"
#include "redact/page_redaction.h"
#include "redact/superseded_streams.h"

namespace KorExtract {

namespace {

struct PageJob {
  int page = 0;
  std::vector<std::array<float, 4>> rects;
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
  StreamBytesMap forms;
  std::string failure;  // empty when the page was redacted
};

bool in_document(const KorPdfDocument& doc, int page) {
  return page >= 0 && static_cast<size_t>(page) < doc.count_pages();
}

// The writers pass over objects they cannot read; such a page would keep its old content.
void check_writable(KorPdfDocument& doc, int page, const StreamBytesMap& forms) {
  if (doc.page_ids.empty()) throw PageFailure(page, "its page object cannot be written");
  const auto obj = doc.read_shared_obj(doc.page_ids[static_cast<size_t>(page)]);
  if (obj->num <= 0 || obj->dict.empty()) {
    throw PageFailure(page, "its page object cannot be written");
  }
  for (const auto& [num, bytes] : forms) {
    const auto form = doc.read_shared_obj(num);
    if (form->num <= 0 || form->dict.empty()) {
      throw PageFailure(page, "form XObject " + std::to_string(num) + " cannot be written");
    }
  }
}

// The page redacted with its display matrix; forms carries the streams to start from. Content
// that does not decode and limits reached fail the page (PageFailure); a page of the document
// always has content to write, empty when it has none.
std::vector<uint8_t> redact_with_display(KorPdfDocument& doc, const PageJob& job,
                                         StreamBytesMap& forms) {
  std::vector<korvane::KorRedactZone_TopDown> zones;
  zones.reserve(job.rects.size());
  for (const auto& r : job.rects) zones.push_back({r[0], r[1], r[2], r[3]});
  const DisplayMatrix m = page_display_matrix(doc.get_page_geometry(job.page));
  const float matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  try {
    std::vector<uint8_t> content = korvane::KorvanE_RedactPage(doc, job.page, zones, forms, matrix);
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

}  // namespace

RedactionResult redact_one_page(KorPdfDocument& doc, int page_index,
                                const std::vector<std::array<float, 4>>& rects) {
  RedactionResult result;
  std::vector<uint8_t> content =
      redact_with_display(doc, PageJob{page_index, rects}, result.forms);
  if (in_document(doc, page_index)) result.pages[page_index] = std::move(content);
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
    try {
      outcome.content = redact_with_display(*doc, (*shared_jobs)[static_cast<size_t>(i)],
                                            outcome.forms);
    } catch (const PageFailure& failure) {
      outcome = PageOutcome{};
      outcome.failure = failure.item;
    }
    return outcome;
  };
  std::vector<PageOutcome> outcomes =
      run_page_jobs(static_cast<int>(shared_jobs->size()), job, thread_count);
  std::vector<std::string> failures;
  for (const PageOutcome& o : outcomes) {
    if (!o.failure.empty()) failures.push_back(o.failure);
  }
  throw_failures(failures);

  // Forms that more than one page drew must carry every page's removals.
  std::map<int, int> drawn_by;
  for (const PageOutcome& o : outcomes) {
    for (const auto& [num, bytes] : o.forms) ++drawn_by[num];
  }
  std::set<int> shared_forms;
  for (const auto& [num, count] : drawn_by) {
    if (count > 1) shared_forms.insert(num);
  }

  RedactionResult result;
  std::vector<size_t> again;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    PageOutcome& o = outcomes[i];
    const int page = (*shared_jobs)[i].page;
    if (in_document(*doc, page)) result.pages[page] = std::move(o.content);
    bool draws_shared = false;
    for (auto& [num, bytes] : o.forms) {
      if (shared_forms.count(num) > 0) {
        draws_shared = true;
      } else {
        result.forms[num] = std::move(bytes);
      }
    }
    if (draws_shared) again.push_back(i);
    o.forms.clear();
  }
  // In page order, each page continuing from the forms as the pages before it left them.
  StreamBytesMap chained;
  for (size_t i : again) {
    StreamBytesMap forms;
    for (const int num : shared_forms) {
      if (auto it = chained.find(num); it != chained.end()) forms.emplace(num, std::move(it->second));
    }
    redact_with_display(*doc, (*shared_jobs)[i], forms);
    for (auto& [num, bytes] : forms) {
      if (shared_forms.count(num) > 0) chained[num] = std::move(bytes);
    }
  }
  for (auto& [num, bytes] : chained) result.forms[num] = std::move(bytes);
  return result;
}

std::vector<uint8_t> save_redaction(KorPdfDocument& doc, const RedactionResult& result) {
  if (result.pages.empty() && result.forms.empty()) return {};
  const SupersededData superseded = korvane::find_superseded_data(doc, result.pages, result.forms);
  return save_pages_content_update(doc, result.pages, result.forms, superseded);
}

}  // namespace KorExtract
