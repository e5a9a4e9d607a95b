// Many threads ask for the font maps of many pages of one document at once: every result is
// the one a single thread gets, one font object has one shared value everywhere, and each
// value is built once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "pdf/document.h"
#include "support/corpus.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

struct PageMaps {
  std::map<std::string, int> names;
  PageFontCodespaceMap spaces;
  PageFontCodeBytesMap bytes;
  PageFontMatrixMap matrices;
};

PageMaps page_maps(KorPdfDocument& doc, int page) {
  // Code bytes before codespaces on odd pages, so that both orders of filling race.
  PageMaps m;
  if (page % 2) m.bytes = doc.get_page_font_code_bytes_map(page);
  m.spaces = doc.get_page_font_codespace_map(page);
  m.matrices = doc.get_page_font_matrix_map(page);
  if (!(page % 2)) m.bytes = doc.get_page_font_code_bytes_map(page);
  m.names = doc.get_page_font_name_to_id(page);
  return m;
}

// Every page twice, spread over threads that take the next page from a shared counter.
std::vector<PageMaps> threaded_maps(KorPdfDocument& doc, int threads) {
  const int pages = static_cast<int>(doc.count_pages());
  std::vector<PageMaps> out(static_cast<size_t>(pages));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int job; (job = next.fetch_add(1)) < 2 * pages;) {
        PageMaps m = page_maps(doc, job % pages);
        if (job >= pages) out[static_cast<size_t>(job - pages)] = std::move(m);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  return out;
}

void expect_same_as_one_thread(const std::shared_ptr<KorPdfDocument>& shared,
                               const std::shared_ptr<KorPdfDocument>& alone,
                               const std::string& what) {
  const std::vector<PageMaps> got = threaded_maps(*shared, 8);
  ASSERT_EQ(got.size(), alone->count_pages()) << what;
  const size_t threaded_builds = derived_value_caches(*shared).builds.builds_run();
  for (size_t page = 0; page < got.size(); ++page) {
    const std::string where = what + " page " + std::to_string(page);
    const PageMaps want = page_maps(*alone, static_cast<int>(page));
    EXPECT_EQ(got[page].names, want.names) << where;
    EXPECT_EQ(got[page].bytes, want.bytes) << where;
    EXPECT_EQ(got[page].matrices, want.matrices) << where;
    ASSERT_EQ(got[page].spaces.size(), want.spaces.size()) << where;
    for (const auto& [name, list] : got[page].spaces) {
      ASSERT_EQ(want.spaces.count(name), 1u) << where << " " << name;
      EXPECT_EQ(*list, *want.spaces.at(name)) << where << " " << name;
      // The list handed out is the one the cache holds, whichever thread built it.
      const FontCodespaceCache& cache = derived_value_caches(*shared).font_codespace_cache;
      EXPECT_EQ(list.get(), cache.at(got[page].names.at(name)).get()) << where << " " << name;
    }
  }
  // Each value was built once, as on one thread, however the workers met.
  EXPECT_EQ(threaded_builds, derived_value_caches(*alone).builds.builds_run()) << what;
  EXPECT_GT(threaded_builds, 0u) << what;
}

// 96 pages over 24 fonts; each page names six of them, under names that change from page to
// page, through inline or shared referenced resources.
std::shared_ptr<KorPdfDocument> many_pages_doc() {
  std::vector<korvane_test::FixtureObject> objects;
  for (int f = 0; f < 24; ++f) {
    const int id = 100 + f;
    if (f % 3 == 0) {
      objects.push_back({id, "<< /Type /Font /Subtype /Type0 /Encoding " + std::to_string(id + 100) +
                                 " 0 R /DescendantFonts [" + std::to_string(id + 200) + " 0 R] >>"});
      objects.push_back({id + 100, "", true,
                         korvane_test::codespace_cmap({"<00> <7F>", "<8000> <FFFF>"}), true});
      objects.push_back({id + 200, "<< /Subtype /CIDFontType0 /FontMatrix [0.5 0 0 0.5 0 " +
                                       std::to_string(f) + "] >>"});
    } else if (f % 3 == 1) {
      objects.push_back({id, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>"});
    } else {
      objects.push_back({id, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 " +
                                 std::to_string(f) + " 0] >>"});
    }
  }
  std::vector<std::string> pages;
  for (int p = 0; p < 96; ++p) {
    std::string fonts;
    for (int j = 0; j < 6; ++j) {
      fonts += "/F" + std::to_string((p + j) % 7) + "x" + std::to_string(j) + " " +
               std::to_string(100 + (p * 5 + j) % 24) + " 0 R ";
    }
    if (p % 4 == 0) {
      pages.push_back("/Resources 900 0 R");
    } else {
      pages.push_back("/Resources << /Font << " + fonts + ">> >>");
    }
    if (p == 0) objects.push_back({900, "<< /Font << " + fonts + ">> >>"});
  }
  return korvane_test::pages_doc(pages, objects);
}

TEST(ResourceMapsThreads, ManyPagesOfOneDocument) {
  auto shared = many_pages_doc();
  ASSERT_EQ(shared->count_pages(), 96u);
  expect_same_as_one_thread(shared, many_pages_doc(), "fixture");
}

TEST(ResourceMapsThreads, LargeRealFile) {
  const std::string path = korvane_test::corpus_dir() + "/bench/pgfmanual.pdf";
  auto shared = KorPdfDocument::open(path);
  auto alone = KorPdfDocument::open(path);
  ASSERT_TRUE(shared && alone) << path;
  ASSERT_GT(shared->count_pages(), 100u);
  expect_same_as_one_thread(shared, alone, path);
}

}  // namespace
}  // namespace KorExtract
