#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "extract/glyph_script.h"
#include "extract/text_extractor.h"

namespace {

using korvane_test::bidi_values;
using korvane_test::finish_glyphs;
using korvane_test::layout;
using korvane_test::ScriptGlyph;
using KorExtract::KorPage;

struct LayoutCase {
  const char* name;
  std::vector<ScriptGlyph> glyphs;
  std::string layout;
  std::string bidi = "";  // checked when given
};

void check_cases(const std::vector<LayoutCase>& cases) {
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KorPage page = finish_glyphs(c.glyphs);
    EXPECT_EQ(layout(page), c.layout);
    if (!c.bidi.empty()) {
      EXPECT_EQ(bidi_values(page), c.bidi);
    }
  }
}

std::vector<float> quad(const KorExtract::KorChar& ch) {
  return std::vector<float>(ch.quad, ch.quad + 8);
}

// Glyphs are 10 units in size and 5 wide; 'A' ends at x = 5, so a glyph at x = 5 + 10 g
// stands g em after it.
TEST(GlyphGrouping, LeftToRightGaps) {
  check_cases({
      {"touching", {{'A', 0}, {'B', 5}}, "AB"},
      {"gap just below 0.15", {{'A', 0}, {'B', 6.4f}}, "AB"},
      {"gap 0.15 takes a space", {{'A', 0}, {'B', 6.5f}}, "A_B"},
      {"gap just below 0.8 takes a space", {{'A', 0}, {'B', 12.9f}}, "A_B"},
      {"gap 0.8 starts a line", {{'A', 0}, {'B', 13}}, "A|B"},
      {"small overlap", {{'A', 0}, {'B', 4}}, "AB"},
      {"overlap just below 0.8", {{'A', 0}, {'B', -2.9f}}, "AB"},
      {"overlap 0.8 starts a line", {{'A', 0}, {'B', -3}}, "A|B"},
      {"far back on the baseline starts a line", {{'A', 0}, {'B', -100}}, "A|B"},
      {"call without a character is ignored", {{'A', 0}, {-1, 300, 500}, {'B', 5}}, "AB"},
      {"first call without a character opens nothing", {{-1, 0}}, ""},
  });
}

// Whether a gap of 0.3 em after the first code point gets a synthetic space: Latin and Hangul
// separate words by spaces, Han and Kana do not.
TEST(GlyphGrouping, SyntheticSpaceDependsOnTheLastCodePoint) {
  struct Row {
    int last;
    bool space;
  };
  const Row rows[] = {{'A', true},    {0x20, false},   {0x06FF, true},  {0x0700, false},
                      {0x1FFF, false}, {0x2000, true}, {0x20CF, true},  {0x20D0, false},
                      {0x4E2D, false}, {0x3002, false}, {0x30AB, false},  // Han, Kana
                      // Hangul words are set apart by spaces: syllables, jamo, halfwidth.
                      {0xCE68, true},  {0xAC00, true},  {0xD7A3, true},  {0x1100, true},
                      {0x3131, true},  {0xFFA1, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.last);
    const KorPage page = finish_glyphs({{row.last, 0}, {'B', 8}});
    ASSERT_EQ(page.blocks.size(), 1u);
    ASSERT_EQ(page.blocks[0].lines.size(), 1u);
    const auto& chars = page.blocks[0].lines[0].chars;
    ASSERT_EQ(chars.size(), row.space ? 3u : 2u);
    if (row.space) {
      EXPECT_EQ(chars[1].unicode, 32);
      EXPECT_TRUE(chars[1].synthetic);
    }
    EXPECT_FALSE(chars[0].synthetic);
  }
}

TEST(GlyphGrouping, OverprintedGlyphIsDropped) {
  check_cases({
      {"same code, same origin", {{'A', 0}, {'A', 0}}, "A"},
      {"same code, offset just below 0.05", {{'A', 0}, {'A', 0.49f}}, "A"},
      {"same code, offset below 0.05 across the line", {{'A', 0, 100}, {'A', 0, 100.49f}}, "A"},
      {"same code, offset 0.05", {{'A', 0}, {'A', 0.5f}}, "AA"},
      {"other code, same origin", {{'A', 0}, {'B', 0}}, "AB"},
      // The first copy's state stays: a glyph touching it still joins without a space.
      {"drop changes nothing", {{'A', 0}, {'A', 0.3f}, {'B', 5}}, "AB"},
  });
}

// 'A' ends at (5, 100); the second glyph stands p sizes lower. A BT before it and an indented
// start decide between a line and a paragraph.
TEST(GlyphGrouping, BreaksAcrossTheLine) {
  const int bullet = 0x2022;
  check_cases({
      {"0.79 below is the same line", {{'A', 0}, {'B', 5, 92.1f}}, "AB"},
      {"0.8 below is a new line", {{'A', 0}, {'B', 0, 92}}, "A|B"},
      {"1.5 below is a new line", {{'A', 0}, {'B', 0, 85}}, "A|B"},
      {"above is a new line too", {{'A', 0}, {'B', 0, 112}}, "A|B"},
      {"beyond 1.5 is a new block", {{'A', 0}, {'B', 0, 84.9f}}, "A||B"},
      {"beyond 1.5 with a BT is a new block", {{'A', 0}, ScriptGlyph{'B', 0, 70}.after_bt()},
       "A||B"},
      {"indented after BT opens a paragraph", {{'A', 0}, ScriptGlyph{'B', 20, 88}.after_bt()},
       "A||B"},
      {"indented without BT", {{'A', 0}, {'B', 20, 88}}, "A|B"},
      {"0.5 to the right after BT", {{'A', 0}, ScriptGlyph{'B', 0.5f, 88}.after_bt()}, "A|B"},
      {"0.6 to the right after BT", {{'A', 0}, ScriptGlyph{'B', 0.6f, 88}.after_bt()}, "A||B"},
      {"outdented after BT", {{'A', 20}, ScriptGlyph{'B', 0, 88}.after_bt()}, "A|B"},
      {"line opened by a bullet", {{bullet, 0}, ScriptGlyph{'B', 20, 88}.after_bt()},
       "\u2022|B"},
      {"a glyph after BT clears it",
       {{'A', 0}, ScriptGlyph{'B', 5}.after_bt(), {'C', 20, 88}},
       "AB|C"},
      {"a continuation leaves BT set",
       {{'A', 0}, ScriptGlyph{'x', 5}.continuation().after_bt(),
        {'C', 20, 88}},
       "Ax||C"},
      {"the indent counts from the line's first glyph",
       {{'A', 0}, {'B', 5}, {'C', 10}, ScriptGlyph{'D', 15, 88}.after_bt()},
       "ABC||D"},
  });
}

ScriptGlyph rotated(int code, float x, float cos_angle) {
  const float sin_angle = std::sqrt(1 - cos_angle * cos_angle);
  return ScriptGlyph{code, x}.with_axes(10 * cos_angle, 10 * sin_angle, -10 * sin_angle,
                                        10 * cos_angle);
}

// Degenerate and hostile matrices never join a line.
TEST(GlyphGrouping, DirectionAndWritingModeChanges) {
  const float kInf = std::numeric_limits<float>::infinity();
  check_cases({
      {"turned by less than the tolerance", {{'A', 0}, rotated('B', 5, 0.9995f)}, "AB"},
      {"turned by more than the tolerance", {{'A', 0}, rotated('B', 5, 0.998f)}, "A||B"},
      {"reversed", {{'A', 0}, ScriptGlyph{'B', 5}.with_axes(-10, 0, 0, 10)}, "A||B"},
      {"vertical after horizontal", {{'A', 0}, ScriptGlyph{'B', 5}.vertical()}, "A||B"},
      // A line opened with direction (0, 0) accepts nothing after it.
      {"degenerate direction",
       {{'A', 0}, ScriptGlyph{'B', 5}.with_axes(0, 0, 0, 0), {'C', 5}},
       "A||B||C"},
      {"size 0", {{'A', 0}, ScriptGlyph{'B', 5}.with_axes(1, 0, 0, 0).with_font_size(0)}, "A||B"},
      {"position not a number",
       {{'A', 0}, {'B', std::numeric_limits<float>::quiet_NaN()}, {'C', 5}},
       "A||B||C"},
      {"infinite matrix", {{'A', 0}, ScriptGlyph{'B', 5}.with_axes(kInf, 0, 0, kInf)}, "A||B"},
      {"size 0 along the line",
       {{'A', 0}, ScriptGlyph{'B', 9}.with_axes(1, 0, 0, 0).with_font_size(0)},
       "A||B"},
  });
}

// Letters flagged right to left by the interpreter but without a strong right-to-left class,
// so finish_page only reverses runs marked 3. 'a' stands at x = 100 and ends at 105.
TEST(GlyphGrouping, RightToLeftGaps) {
  auto rtl = [](int code, float x) { return ScriptGlyph{code, x}.with_bidi(1); };
  check_cases({
      {"touching, placed right to left", {rtl('a', 100), rtl('b', 95)}, "ab", "11"},
      {"end 0.14 past the last origin", {rtl('a', 100), rtl('b', 96.4f)}, "ab", "11"},
      {"end 0.15 past the last origin", {rtl('a', 100), rtl('b', 96.5f)}, "a|b", "1|1"},
      {"touching, placed left to right", {rtl('a', 100), rtl('b', 105)}, "ab", "13"},
      {"small gap, placed left to right", {rtl('a', 100), rtl('b', 104)}, "ab", "13"},
      {"word gap, placed right to left", {rtl('a', 100), rtl('b', 92)}, "a_b", "111"},
      {"word gap just below 0.8", {rtl('a', 100), rtl('b', 87.1f)}, "a_b", "111"},
      {"gap beyond 0.8, placed right to left", {rtl('a', 100), rtl('b', 86)}, "a|b", "1|1"},
      // With an advance of 0.2 em the gap comes out as exactly the single-precision 0.8.
      {"gap 0.8, placed right to left", {rtl('a', 100), rtl('b', 90).with_advance(0.2f)}, "a|b",
       "1|1"},
      {"overlap, placed left to right", {rtl('a', 100), rtl('b', 102)}, "ab", "11"},
      // The space and the glyph are both marked 3 and come out reversed.
      {"word gap, placed left to right", {rtl('a', 100), rtl('b', 107)}, "ab_", "133"},
      {"gap 0.8, placed left to right", {rtl('a', 100), rtl('b', 113)}, "a|b", "1|1"},
      {"direction change joins without a space",
       {{'a', 100}, rtl('b', 110)}, "ab", "01"},
      {"and back", {rtl('a', 100), {'b', 110}}, "ab", "10"},
      {"negative direction counts as 0",
       {{'a', 100}, ScriptGlyph{'b', 105}.with_bidi(-5)}, "ab", "00"},
      {"only the lowest bit counts",
       {{'a', 100}, ScriptGlyph{'b', 105}.with_bidi(2), ScriptGlyph{'c', 110}.with_bidi(3)},
       "abc", "001"},
  });
}

TEST(GlyphGrouping, VerticalWriting) {
  // Each glyph's pen position lies one advance below the last: origins meet end points.
  auto v = [](int code, float y, float x = 50) {
    return ScriptGlyph{code, x, y}.with_advance(1).vertical();
  };
  check_cases({
      {"touching", {v('A', 100), v('B', 90)}, "AB"},
      {"gap of 0.3 takes no space", {v('A', 100), v('B', 87)}, "AB"},
      {"gap of 0.8 is a new line", {v('A', 100), v('B', 82)}, "A|B"},
      {"next column, indented, after BT, stays in the block",
       {v('A', 100), v('B', 140, 62).after_bt()}, "A|B"},
      {"column beyond 1.5 is a new block", {v('A', 100), v('B', 100, 30)}, "A||B"},
  });
}

TEST(GlyphGrouping, HyphenatedLineEndsJoinTheNextLine) {
  struct Row {
    int hyphen;
    bool joins;
  };
  const Row rows[] = {{0x2D, true},   {0xAD, true},   {0x2010, true},  {0x2015, true},
                      {0x2212, true}, {0xFE63, true}, {0xFF0D, true},  {0x2E, false},
                      {0x2016, false}, {0x200F, false}, {0x2053, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hyphen);
    // Next line, and next block.
    for (float next_y : {88.0f, 60.0f}) {
      const KorPage page = finish_glyphs({{'A', 0}, {row.hyphen, 5}, {'B', 0, next_y}});
      ASSERT_FALSE(page.blocks.empty());
      EXPECT_EQ(page.blocks[0].lines[0].join_next, row.joins);
      EXPECT_FALSE(page.blocks.back().lines.back().join_next);
    }
  }
  // The flag sits on the line that received the hyphen, even when a block lies between the
  // hyphen test and that line's storage growing.
  const KorPage page = finish_glyphs({{'A', 0}, {'-', 5, 100}, {'B', 0, 60}, {'C', 0, 48}});
  EXPECT_EQ(layout(page), "A-||B|C");
  EXPECT_TRUE(page.blocks[0].lines[0].join_next);
  EXPECT_FALSE(page.blocks[1].lines[0].join_next);
}

TEST(GlyphGrouping, ContinuationCodePoints) {
  const ScriptGlyph f{'f', 0};
  const ScriptGlyph i_cont = ScriptGlyph{'i', 0}.continuation();
  check_cases({
      {"ligature", {f, i_cont}, "fi"},
      {"next glyph measured against the ligature", {f, i_cont, {'x', 5}}, "fix"},
      // last_code holds the second code point, so the second copy is not taken for
      // overprinting; it overlaps the first and joins the line.
      {"ligature painted twice", {f, i_cont, f, i_cont}, "fifi"},
      {"continuation opening the page has its own zero width", {i_cont, {'x', 0}}, "ix"},
  });

  const KorPage lig =
      finish_glyphs({ScriptGlyph{'f', 20}.with_bidi(1), ScriptGlyph{'i', 20}.continuation()});
  ASSERT_EQ(layout(lig), "fi");
  const auto& second = lig.blocks[0].lines[0].chars[1];
  EXPECT_EQ(second.origin[0], 25);
  EXPECT_EQ(second.origin[1], 100);
  EXPECT_EQ(quad(second), (std::vector<float>{25, 100, 25, 100, 25, 100, 25, 100}));
  EXPECT_EQ(second.ascender, 0.8f);
  EXPECT_EQ(second.descender, -0.2f);
  EXPECT_EQ(second.size, 10);
  EXPECT_EQ(second.bidi, 0);  // its own value, without the tests of a first code point

  const KorPage opening = finish_glyphs({ScriptGlyph{'i', 20}.continuation()});
  const auto& own = opening.blocks[0].lines[0].chars[0];
  EXPECT_EQ(own.origin[0], 20);
  EXPECT_EQ(own.ascender, 0.75f);
}

TEST(GlyphGrouping, GlyphGeometry) {
  // Skewed horizontal glyph: the quad follows the y axis (2, 10).
  {
    const KorPage page = finish_glyphs({ScriptGlyph{'A', 50}.with_axes(10, 0, 2, 10)});
    const auto& line = page.blocks[0].lines[0];
    const auto& ch = line.chars[0];
    EXPECT_EQ(quad(ch), (std::vector<float>{51.5f, 107.5f, 56.5f, 107.5f, 49.5f, 97.5f, 54.5f,
                                            97.5f}));
    EXPECT_EQ(ch.size, 10);
    EXPECT_EQ(line.dir[0], 1);
    EXPECT_EQ(line.dir[1], 0);
    EXPECT_EQ(ch.font, "F1");
    EXPECT_EQ(ch.color, 0x102030u);
  }
  // Vertical: the glyph runs from one advance above the pen position down to it.
  {
    const KorPage page = finish_glyphs({ScriptGlyph{'A', 50}.with_advance(1).vertical()});
    const auto& line = page.blocks[0].lines[0];
    const auto& ch = line.chars[0];
    EXPECT_EQ(ch.origin[0], 50);
    EXPECT_EQ(ch.origin[1], 110);
    EXPECT_EQ(quad(ch), (std::vector<float>{60, 110, 60, 100, 50, 110, 50, 100}));
    EXPECT_EQ(line.dir[0], 0);
    EXPECT_EQ(line.dir[1], -1);
    EXPECT_EQ(line.wmode, 1);
  }
  // Degenerate matrix: the font size stands in for the size, the direction is (0, 0).
  {
    const KorPage page =
        finish_glyphs({ScriptGlyph{'A', 50}.with_axes(0, 0, 0, 0).with_font_size(12)});
    EXPECT_EQ(page.blocks[0].lines[0].chars[0].size, 12);
    EXPECT_EQ(page.blocks[0].lines[0].dir[0], 0);
    EXPECT_EQ(page.blocks[0].lines[0].dir[1], 0);
  }
  // Synthetic spaces span the gap; placed right to left they also cover the last glyph.
  {
    const KorPage page = finish_glyphs({{'A', 0}, {'B', 8}});
    const auto& space = page.blocks[0].lines[0].chars[1];
    EXPECT_EQ(space.origin[0], 5);
    EXPECT_EQ(quad(space), (std::vector<float>{5, 107.5f, 8, 107.5f, 5, 97.5f, 8, 97.5f}));
    EXPECT_EQ(space.size, 10);
    EXPECT_EQ(space.ascender, 0.75f);
  }
  {
    const KorPage page =
        finish_glyphs({ScriptGlyph{'a', 100}.with_bidi(1), ScriptGlyph{'b', 92}.with_bidi(1)});
    const auto& space = page.blocks[0].lines[0].chars[1];
    EXPECT_EQ(quad(space), (std::vector<float>{105, 107.5f, 92, 107.5f, 105, 97.5f, 92, 97.5f}));
  }
}

TEST(GlyphGrouping, BeginPageStartsAfresh) {
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(600, 800);
  korvane_test::add_glyphs(extractor, {{'A', 0}, {'-', 5}});
  extractor.finish_page();
  extractor.begin_page(300, 400);
  // A fresh page: no block to join, no hyphen to mark, and the first line may open a block.
  korvane_test::add_glyphs(extractor, {{'A', 0}, ScriptGlyph{'B', 20, 88}.after_bt()});
  const KorPage page = extractor.finish_page();
  EXPECT_EQ(layout(page), "A||B");
  EXPECT_EQ(page.page_box.x1, 300);
  EXPECT_EQ(page.page_box.y1, 400);
  EXPECT_FALSE(page.blocks[0].lines[0].join_next);
}

}  // namespace
