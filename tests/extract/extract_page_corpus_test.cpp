// Every page of every file of the shared corpus extracts without an error.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "extract/extract_page.h"
#include "pdf/document.h"
#include "support/corpus.h"

namespace {

void extract_every_page(const std::string& sub) {
  const auto files = korvane_test::corpus_files(sub);
  // An empty list fails at once, so a missing or empty corpus directory cannot pass with nothing
  // checked.
  ASSERT_FALSE(files.empty()) << "no corpus files under " << sub;
  for (const std::string& path : files) {
    std::shared_ptr<KorExtract::KorPdfDocument> doc = KorExtract::KorPdfDocument::open(path);
    // ASSERT returns from this helper only, so a file that fails to open ends the test and skips
    // every file after it.
    ASSERT_TRUE(doc) << path;
    const int pages = static_cast<int>(doc->count_pages());
    for (int i = 0; i < pages; ++i) {
      // EXPECT goes on after a throwing page, so one run reports every failing page by its path
      // and index.
      EXPECT_NO_THROW((void)extract_page(doc, i)) << path << " page " << i;
    }
  }
}

TEST(ExtractPageCorpus, EveryRealPage) { extract_every_page("real"); }

TEST(ExtractPageCorpus, EveryBenchPage) { extract_every_page("bench"); }

}  // namespace
