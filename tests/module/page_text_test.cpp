/*
 * Tests extracted_page_plain_text, which turns an extracted page into plain text. Each text
 * block's lines end in a newline, and a line marked join_next runs straight into the next with a
 * trailing hyphen-minus dropped. Non-text blocks are skipped, and sort reorders blocks and the
 * lines inside them from top to bottom.
 */
#include "module/page_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

using korvane_test::make_block;
using korvane_test::make_line;
using korvane_test::make_page;

// Builds two lines at baselines 700 and 680, in one block or in two, with the first marked to join
// the next.
ExtractedPage joined(const std::u32string& first, const std::u32string& second,
                     bool same_block = true) {
  ExtractedPage page =
      same_block ? make_page({make_block({make_line(first, 72, 700), make_line(second, 72, 680)})})
                 : make_page({make_block({make_line(first, 72, 700)}),
                              make_block({make_line(second, 72, 680)})});
  // Only the first line joins; the second ends with its usual newline.
  page.page.blocks[0].lines[0].join_next = true;
  return page;
}

TEST(PlainPageText, Cases) {
  ExtractedPage last_joined = make_page({make_block({make_line(U"end-", 72, 700)})});
  // A joined last line has nothing to join, so the text ends without a newline and its hyphen is
  // still dropped: "end-" gives "end".
  last_joined.page.blocks[0].lines[0].join_next = true;
  ExtractedPage not_text = make_page({make_block({make_line(U"fig", 72, 700)}),
                                      make_block({make_line(U"body", 72, 600)})});
  // Type 1 marks a block that is not text, and the test expects its lines to be left out entirely.
  not_text.page.blocks[0].type = 1;
  ExtractedPage odd_code_points = make_page({make_block({make_line(U"a\u2028b\u2029c", 72, 700)})});
  // The code points 0 and -4 replace 'a' and 'b' and each yields nothing, while U+2028 and U+2029
  // each yield a newline, which gives "\n\nc\n".
  odd_code_points.page.blocks[0].lines[0].chars[0].unicode = 0;
  odd_code_points.page.blocks[0].lines[0].chars[2].unicode = -4;
  struct Case {
    const char* name;
    ExtractedPage page;
    bool sort;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty page", make_page({}), false, ""},
      {"hyphen-minus dropped at a joined end", joined(U"exam-", U"ple"), false, "example\n"},
      {"other hyphens stay, still joined", joined(U"exam\u2010", U"ple"), false,
       "exam\u2010ple\n"},
      {"soft hyphen stays", joined(U"exam\u00AD", U"ple"), false, "exam\u00ADple\n"},
      {"a hyphen inside the line stays", joined(U"a-b", U"c"), false, "a-bc\n"},
      {"joining runs across blocks", joined(U"exam-", U"ple", false), false, "example\n"},
      {"last line joined: nothing at the end", last_joined, false, "end"},
      {"two blocks: one newline between, one at the end",
       make_page({make_block({make_line(U"one", 72, 700)}), make_block({make_line(U"two", 72, 600)})}),
       false, "one\ntwo\n"},
      {"non-text blocks are skipped", not_text, false, "body\n"},
      {"separators and out-of-range code points", odd_code_points, false, "\n\nc\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::extracted_page_plain_text(c.page, c.sort), c.text) << c.name;
  }
}

TEST(PlainPageText, SortOrdersBlocksAndLines) {
  // The lower paragraph is drawn first, and its lines bottom-up.
  const ExtractedPage page = make_page({
      make_block({make_line(U"low2", 72, 100), make_line(U"low1", 72, 120)}),
      make_block({make_line(U"up1", 72, 700), make_line(U"up2", 72, 680)}),
  });
  // Unsorted, lines come out in stored order, the bottom line first.
  EXPECT_EQ(KorExtract::extracted_page_plain_text(page, false), "low2\nlow1\nup1\nup2\n");
  // Sorted, the upper block comes first and each block's lines run top down, so low1 at baseline
  // 120 comes before low2 at 100. The page dictionary's sort, by contrast, reorders blocks only.
  EXPECT_EQ(KorExtract::extracted_page_plain_text(page, true), "up1\nup2\nlow1\nlow2\n");
}

}  // namespace
