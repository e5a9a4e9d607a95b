// The direct page-JSON writer gives the library dump's bytes on every page of the shared corpus,
// with and without characters and in both orders; where the dump refuses a page (invalid
// UTF-8), the writer refuses it too.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "extract/extract_page.h"
#include "module/page_json.h"
#include "pdf/document.h"
#include "support/corpus.h"

namespace {

// The text, or the library's error message, of one way of writing a page.
template <typename Write>
std::string text_or_error(Write write) {
  try {
    return write();
  } catch (const nlohmann::json::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// The bench files' pages take a minute in a release build; under the sanitizers, whose run
// looks for memory faults rather than differences, every tenth of them is enough.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kBenchPageStride = 10;
#else
constexpr int kBenchPageStride = 1;
#endif

void compare_pages(const std::string& sub, int stride) {
  const auto files = korvane_test::corpus_files(sub);
  ASSERT_FALSE(files.empty()) << "no corpus files under " << sub;
  size_t pages_compared = 0;
  for (const std::string& path : files) {
    std::shared_ptr<KorExtract::KorPdfDocument> doc = KorExtract::KorPdfDocument::open(path);
    ASSERT_TRUE(doc) << path;
    const int pages = static_cast<int>(doc->count_pages());
    for (int i = 0; i < pages; i += stride) {
      const ExtractedPage page = extract_page(doc, i);
      for (const bool chars : {false, true}) {
        for (const bool sort : {false, true}) {
          const std::string direct =
              text_or_error([&] { return KorExtract::page_json_text(page, i, chars, sort); });
          const std::string dumped = text_or_error([&] {
            return KorExtract::dump_page_json(KorExtract::build_page_json(page, i, chars, sort));
          });
          ASSERT_EQ(direct, dumped) << path << " page " << i << " chars " << chars << " sort "
                                    << sort;
        }
      }
      ++pages_compared;
    }
  }
  EXPECT_GT(pages_compared, 0u);
}

TEST(PageJsonCorpus, EveryRealPage) { compare_pages("real", 1); }

TEST(PageJsonCorpus, EveryBenchPage) { compare_pages("bench", kBenchPageStride); }

}  // namespace
