// Pages of one document extracted on worker threads the way the whole-document calls do it
// (each worker with its own object memo, all spending the call's decode budget): every page's
// text is the one a single thread gets from a document of its own. tools/run_tsan.sh runs this
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "extract/text_extractor.h"
#include "pdf/decode_budget.h"
#include "pdf/document.h"
#include "pdf/object_memo.h"
#include "pdf/page_workers.h"
#include "support/corpus.h"

namespace {

using KorExtract::KorPdfDocument;

std::string page_text(std::shared_ptr<KorPdfDocument>& doc, int page) {
  return KorExtract::KorTextExtractor().get_text(extract_page(doc, page).page);
}

TEST(ExtractWorkers, EveryPageAsOnOneThread) {
  constexpr size_t kFiles = 8;   // of several pages each, enough to share fonts across workers
  constexpr int kMaxPages = 40;  // bounded, for the sanitizer's pace
  size_t files = 0;
  for (const std::string& path : korvane_test::corpus_files("real")) {
    std::shared_ptr<KorPdfDocument> alone = KorPdfDocument::open(path);
    if (!alone || alone->encrypted || alone->count_pages() < 3) continue;
    const int pages = std::min(static_cast<int>(alone->count_pages()), kMaxPages);
    std::vector<std::string> expected(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) expected[static_cast<size_t>(i)] = page_text(alone, i);

    std::shared_ptr<KorPdfDocument> shared = KorPdfDocument::open(path);
    ASSERT_TRUE(shared) << path;
    const KorExtract::CallDecodeBudget budget(shared->size);
    auto job = [doc = shared, call = budget.get(), memo = KorExtract::ObjectMemo()](int i) {
      const KorExtract::DecodeBudgetScope in_call(call);
      const KorExtract::ObjectMemo::Scope reads(memo, *doc);
      std::shared_ptr<KorPdfDocument> page_doc = doc;
      return page_text(page_doc, i);
    };
    const std::vector<std::string> got = KorExtract::run_page_jobs(pages, job, 8);
    for (int i = 0; i < pages; ++i) {
      EXPECT_EQ(got[static_cast<size_t>(i)], expected[static_cast<size_t>(i)])
          << path << " page " << i;
    }
    if (++files == kFiles) break;
  }
  EXPECT_EQ(files, kFiles) << "too few corpus files of several pages";
}

}  // namespace
