// Real files whose fonts carry no ToUnicode map: the text their maps give, pinned after
// checking it by eye against the rendered pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/resource_maps.h"
#include "pdf/document.h"
#include "pdf/lexers.h"
#include "support/corpus.h"
#include "support/font_files.h"

namespace KorExtract {
namespace {

// The strings a page shows, each code through its font's map ('?' for a code without an
// entry), the strings of one text operator run together and separated by a space. Enough of a
// content reader for plain pages: names select fonts, strings are shown.
std::string page_text(KorPdfDocument& doc, int page, size_t max_chars) {
  const PageFontUnicodeMaps maps = doc.get_page_font_unicode_map(page);
  const PageFontCodeBytesMap code_bytes = doc.get_page_font_code_bytes_map(page);
  const std::vector<uint8_t> content = doc.get_page_content(page);
  std::string text;
  std::string font;
  std::string last_name;
  size_t pos = 0;
  while (pos < content.size() && text.size() < max_chars) {
    const char c = static_cast<char>(content[pos]);
    if (c == '/') {
      size_t end = pos + 1;
      while (end < content.size() && !std::isspace(content[end]) &&
             std::string("/[]()<>").find(static_cast<char>(content[end])) == std::string::npos) {
        ++end;
      }
      last_name.assign(content.begin() + pos + 1, content.begin() + end);
      pos = end;
    } else if (c == 'T' && pos + 1 < content.size() && content[pos + 1] == 'f') {
      font = last_name;
      pos += 2;
    } else if (c == '(' || (c == '<' && pos + 1 < content.size() && content[pos + 1] != '<')) {
      const std::vector<uint8_t> bytes =
          c == '(' ? parse_literal_string(content, pos) : parse_hex_string_at(content, pos);
      const auto map = maps.find(font);
      const auto width = code_bytes.find(font);
      const size_t n = width == code_bytes.end() ? 1 : static_cast<size_t>(width->second);
      for (size_t i = 0; i + n <= bytes.size(); i += n) {
        int code = 0;
        for (size_t k = 0; k < n; ++k) code = (code << 8) | bytes[i + k];
        const auto entry = map == maps.end() ? nullptr : &*map->second;
        const auto it = entry ? entry->find(code) : CodeToUnicodeMap::const_iterator{};
        if (entry == nullptr || it == entry->end()) {
          text += '?';
        } else {
          text += korvane_test::utf8_text(it->second);
        }
      }
    } else if (c == 'T' && pos + 1 < content.size() &&
               (content[pos + 1] == 'J' || content[pos + 1] == 'j')) {
      text += ' ';
      pos += 2;
    } else {
      ++pos;
    }
  }
  return text;
}

// Each sample was read off the rendered page. The reader above runs the strings of one text
// operator together, so words inside a TJ array are not spaced.
TEST(FontUnicodeCorpus, FontsWithoutToUnicode) {
  const std::string root = korvane_test::corpus_dir();
  ASSERT_FALSE(root.empty()) << "no corpus: set KORVANE_CORPUS_DIR";
  struct Case {
    const char* file;
    int page;
    const char* sample;
  };
  const Case cases[] = {
      // pdfTeX Type 1 subsets (CMBX12, CMBX10, CMR10) without ToUnicode or /Encoding.
      {"pdfminer-contrib_pagelabels.pdf", 0, "Contents 1Firstsectioniii 2Secondsectioniv"},
      {"pdfminer-contrib_pagelabels.pdf", 0, "4HeadingonLevel1(section)1 1Firstsection Sometexthere..."},
      // pdfTeX Latin Modern subsets with /Differences: ligatures and accents from glyph names.
      {"pdfminer-contrib_issue-1061-colour-space-stack.pdf", 0,
       "IndividualDiﬀerentialPrivacy:AUtility-Preserving"},
      {"pdfminer-contrib_issue-1061-colour-space-stack.pdf", 0, "DavidSánchez,andDavidMegías"},
      {"pdfminer-contrib_issue-1061-colour-space-stack.pdf", 6, "thatsatisﬁesthisdeﬁnition"},
      // A composite TrueType subset without ToUnicode: the program's own character map.
      {"pdfminer-contrib_issue-791-non-unicode-cmap.pdf", 0, "Peněžní prostředky na účtech"},
      // A simple TrueType subset of a Chinese font.
      {"pdfminer-contrib_issue_566_test_1.pdf", 0, "Buyer ：黎荣"},
  };
  for (const Case& c : cases) {
    auto doc = KorPdfDocument::open(root + "/real/" + c.file);
    ASSERT_TRUE(doc) << c.file;
    const std::string text = page_text(*doc, c.page, 4000);
    EXPECT_NE(text.find(c.sample), std::string::npos) << c.file << " page " << c.page << ":\n" << text;
  }
}

// Every font of every page of the real files gets a map, and fonts shared between pages are
// built once.
TEST(FontUnicodeCorpus, EveryRealPage) {
  const std::vector<std::string> files = korvane_test::corpus_files("real");
  ASSERT_FALSE(files.empty()) << "no corpus: set KORVANE_CORPUS_DIR";
  size_t fonts = 0;
  for (const std::string& file : files) {
    auto doc = KorPdfDocument::open(file);
    ASSERT_TRUE(doc) << file;
    for (size_t page = 0; page < doc->count_pages(); ++page) {
      const auto names = doc->get_page_font_name_to_id(static_cast<int>(page));
      const PageFontUnicodeMaps maps = doc->get_page_font_unicode_map(static_cast<int>(page));
      EXPECT_EQ(maps.size(), names.size()) << file << " page " << page;
      for (const auto& [name, id] : names) {
        const auto it = maps.find(name);
        ASSERT_NE(it, maps.end()) << file << " " << name;
        EXPECT_EQ(it->second, doc->get_font_unicode_map_by_id(id)) << file << " " << name;
      }
      fonts += maps.size();
    }
  }
  EXPECT_GT(fonts, 100u);
}

}  // namespace
}  // namespace KorExtract
