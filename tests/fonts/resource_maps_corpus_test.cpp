// Every page of every real file yields its font resource maps, and they agree with one another
// and with the font objects they come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "fonts/font_dict.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "support/corpus.h"

namespace KorExtract {
namespace {

// Counts gathered over all checked pages; the test prints them and requires type0 and
// type0_with_ranges to be nonzero, so the corpus really exercises codespace ranges.
struct Tally {
  size_t pages = 0, fonts = 0, type0 = 0, type0_with_ranges = 0, identity = 0;
};

// Checks one page's four maps against each other. Every font name needs a code-bytes entry and a
// matrix entry. Only Type0 fonts have a codespace entry. A Type0 font's code width is that of its
// widest range, and never less than 2.
void check_page(KorPdfDocument& doc, int page, const std::string& where, Tally& tally) {
  const auto names = doc.get_page_font_name_to_id(page);
  const PageFontCodespaceMap spaces = doc.get_page_font_codespace_map(page);
  const PageFontCodeBytesMap bytes = doc.get_page_font_code_bytes_map(page);
  const PageFontMatrixMap matrices = doc.get_page_font_matrix_map(page);
  ++tally.pages;
  EXPECT_EQ(bytes.size(), names.size()) << where;
  EXPECT_EQ(matrices.size(), names.size()) << where;
  for (const auto& [name, id] : names) {
    ++tally.fonts;
    ASSERT_EQ(bytes.count(name), 1u) << where << " " << name;
    ASSERT_EQ(matrices.count(name), 1u) << where << " " << name;
    const std::string dict = doc.read_obj(id).dict;
    if (!is_type0_font(dict)) {
      // Non-Type0 fonts have no codespace list and use one byte per code.
      EXPECT_EQ(spaces.count(name), 0u) << where << " " << name;
      EXPECT_EQ(bytes.at(name), 1) << where << " " << name;
      continue;
    }
    ++tally.type0;
    ASSERT_EQ(spaces.count(name), 1u) << where << " " << name;
    ASSERT_TRUE(spaces.at(name)) << where << " " << name;
    const CodespaceList& ranges = *spaces.at(name);
    // Starts at 2, so a Type0 font with no ranges, or with only one-byte ranges, still reports 2;
    // ranges of 1 and 3 bytes give 3.
    int widest = 2;
    for (const KorCodeSpaceRange& r : ranges) {
      EXPECT_GE(r.num_bytes, 1) << where << " " << name;
      EXPECT_LE(r.num_bytes, 4) << where << " " << name;
      widest = std::max(widest, r.num_bytes);
    }
    EXPECT_EQ(bytes.at(name), widest) << where << " " << name;
    if (!ranges.empty()) ++tally.type0_with_ranges;
    const std::string encoding = find_name_after_key(dict, "/Encoding");
    // An Identity encoding must give exactly one two-byte range from 0 to 0xFFFF.
    if (encoding == "Identity-H" || encoding == "Identity-V") {
      ++tally.identity;
      EXPECT_EQ(ranges, (CodespaceList{{2, 0, 0xFFFF}})) << where << " " << name;
    }
  }
}

TEST(ResourceMapsCorpus, EveryPageOfEveryFile) {
  ASSERT_FALSE(korvane_test::corpus_dir().empty()) << "no corpus (set KORVANE_CORPUS_DIR)";
  Tally tally;
  size_t files = 0;
  // Walks both corpus subdirectories; more than 70 files must open in all.
  for (const char* sub : {"real", "bench"}) {
    for (const std::string& path : korvane_test::corpus_files(sub)) {
      auto doc = KorPdfDocument::open(path);
      ASSERT_TRUE(doc) << path;
      ++files;
      const int pages = static_cast<int>(doc->count_pages());
      for (int page = 0; page < pages; ++page) {
        check_page(*doc, page, path + " page " + std::to_string(page), tally);
      }
      // Asking again is served from the caches and gives the same maps.
      if (pages > 0) {
        EXPECT_EQ(doc->get_page_font_code_bytes_map(0), doc->get_page_font_code_bytes_map(0));
      }
    }
  }
  std::cout << "[ corpus   ] " << files << " files, " << tally.pages << " pages, " << tally.fonts
            << " font resources, " << tally.type0 << " Type0 (" << tally.type0_with_ranges
            << " with ranges, " << tally.identity << " Identity)\n";
  EXPECT_GT(files, 70u);
  EXPECT_GT(tally.type0, 0u);
  EXPECT_GT(tally.type0_with_ranges, 0u);
}

}  // namespace
}  // namespace KorExtract
