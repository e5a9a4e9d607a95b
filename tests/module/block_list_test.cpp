/*
 * Checks the Python list of block dicts that build_blocks_list makes from an extracted page,
 * either by its repr or by reading keys back. The cases cover the keys and box values, the newline
 * after each line, the order with and without sorting, the block_no kept through sorting, and what
 * happens to code points that are zero, past U+10FFFF or lone surrogates.
 */
#include "module/block_list.h"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

namespace py = pybind11;
using korvane_test::make_block;
using korvane_test::make_line;
using korvane_test::make_page;

// Comparing reprs checks key order, float formatting and tuple types in one go, so 72 must print
// as 72.0.
std::string text_of(const py::handle& value) { return py::repr(value).cast<std::string>(); }

TEST(BlockList, EmptyPageGivesEmptyList) {
  EXPECT_EQ(text_of(KorExtract::build_blocks_list(make_page({}), false)), "[]");
}

TEST(BlockList, KeysAndValues) {
  const korvane_test::CharStyle exact{.size = 10, .ascender = 0.5f, .descender = -0.25f};
  ExtractedPage page = make_page({make_block({make_line(U"ab", 72, 700, exact)})});
  page.page.blocks[0].type = 3;
  // 87 and 94.5 are 92 less 5 and 92 plus 2.5: the baseline 700 counted down from the top of the
  // 792-high page, less the ascender 0.5 × 10 and plus the descender 0.25 × 10. 84 is 72 plus two
  // glyphs 6 wide. The dict reports type 1 even though the block's field was set to 3.
  EXPECT_EQ(text_of(KorExtract::build_blocks_list(page, false)),
            "[{'bbox': (72.0, 87.0, 84.0, 94.5), 'text': 'ab\\n', 'block_no': 0, 'type': 1}]");
}

TEST(BlockList, TextAndOrder) {
  struct Case {
    const char* name;
    ExtractedPage page;
    bool sort;
    std::vector<std::string> texts;
    std::vector<int> block_numbers;
  };
  ExtractedPage hyphen = make_page({make_block({make_line(U"ex-", 72, 700), make_line(U"ample", 72, 680)})});
  // With join_next set, the dict text still keeps the hyphen and the newline after it.
  hyphen.page.blocks[0].lines[0].join_next = true;
  const std::vector<Case> cases = {
      {"two lines, every line ends in a newline",
       make_page({make_block({make_line(U"ab", 72, 700), make_line(U"cd", 72, 680)})}), false,
       {"ab\ncd\n"}, {0}},
      {"sorting puts the lower line first",
       make_page({make_block({make_line(U"ab", 72, 700), make_line(U"cd", 72, 680)})}), true,
       {"cd\nab\n"}, {0}},
      {"a joined hyphen is kept and followed by a newline", hyphen, false, {"ex-\nample\n"}, {0}},
      {"separators become newlines, code points out of range are left out",
       make_page({make_block({make_line(U"a\u2029b", 72, 700)})}), false, {"a\nb\n"}, {0}},
      {"sorted blocks keep their extraction numbers",
       make_page({make_block({make_line(U"top", 72, 700)}), make_block({make_line(U"low", 72, 100)}),
                  make_block({make_line(U"mid", 72, 400)})}),
       true, {"low\n", "mid\n", "top\n"}, {1, 2, 0}},
  };
  for (auto c : cases) {
    const py::list list = KorExtract::build_blocks_list(c.page, c.sort);
    std::vector<std::string> texts;
    std::vector<int> numbers;
    for (const auto& d : list) {
      texts.push_back(d["text"].cast<std::string>());
      numbers.push_back(d["block_no"].cast<int>());
    }
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(numbers, c.block_numbers) << c.name;
  }
}

TEST(BlockList, OutOfRangeAndSurrogateCodePoints) {
  ExtractedPage page = make_page({make_block({make_line(U"abc", 72, 700)})});
  auto& chars = page.page.blocks[0].lines[0].chars;
  chars[0].unicode = 0;
  chars[2].unicode = 0x110000;
  // Code points 0 and 0x110000 are dropped, so only 'b' and the line's newline remain.
  EXPECT_EQ(KorExtract::build_blocks_list(page, false)[0]["text"].cast<std::string>(), "b\n");
  // A lone low surrogate is not dropped like those values: it reaches Python's strict decoding,
  // which raises UnicodeDecodeError.
  chars[1].unicode = 0xDC00;
  try {
    KorExtract::build_blocks_list(page, false);
    ADD_FAILURE() << "a surrogate was handed to Python";
  } catch (py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_UnicodeDecodeError)) << e.what();
  }
}

}  // namespace
