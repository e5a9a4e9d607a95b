#include <gtest/gtest.h>
#include <mupdf/fitz.h>
#include <mupdf/ucdn.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "extract/bidi_levels.h"
#include "extract/glyph_script.h"
#include "extract/text_extractor.h"

namespace {

using korvane_test::bidi_values;
using korvane_test::finish_glyphs;
using korvane_test::layout;
using korvane_test::ScriptGlyph;
using KorExtract::KorPage;
using KorExtract::Rect;

constexpr int kAlef = 0x05D0, kBet = 0x05D1, kGimel = 0x05D2, kDalet = 0x05D3;
constexpr int kArabicAlef = 0x0627, kArabicLam = 0x0644;
constexpr int kArabicSeen = 0x0633, kArabicMeem = 0x0645;
constexpr int kArabicOne = 0x0661, kArabicTwo = 0x0662, kArabicThree = 0x0663, kArabicFour = 0x0664;

ScriptGlyph rtl(int code, float x, float y = 100) { return ScriptGlyph{code, x, y}.with_bidi(1); }

std::vector<float> v(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

struct OrderCase {
  const char* name;
  std::vector<ScriptGlyph> glyphs;  // content order
  std::string text;                 // reading order after finishing
  std::string bidi;
};

// Glyphs are 5 units wide; a line's visual order is that of the x positions.
std::vector<OrderCase> order_cases() {
  return {
      {"Hebrew shown in logical order, right to left",
       {rtl(kAlef, 100), rtl(kBet, 95), rtl(kGimel, 90)},
       "\u05D0\u05D1\u05D2", "111"},
      {"Hebrew shown in visual order, left to right",
       {rtl(kGimel, 90), rtl(kBet, 95), rtl(kAlef, 100)},
       "\u05D0\u05D1\u05D2", "111"},
      // The space stands in the gap between the words, not at the end of the first word.
      {"Hebrew words in logical order keep their synthetic space between them",
       {rtl(kAlef, 100), rtl(kBet, 95), rtl(kGimel, 87), rtl(kDalet, 82)},
       "\u05D0\u05D1_\u05D2\u05D3", "11111"},
      // The ligature's second code point sits at the glyph's end, which is where the next
      // glyph to the right starts: it still follows its first code point.
      {"lam-alef ligature keeps its code points in order",
       {rtl(kArabicSeen, 100), rtl(kArabicLam, 95), rtl(kArabicAlef, 95).continuation(),
        rtl(kArabicMeem, 90)},
       "\u0633\u0644\u0627\u0645", "1111"},
      {"ligature of a word placed right to left within a Latin line",
       {{'a', 0}, {'b', 5}, {' ', 10}, rtl(kArabicLam, 20), rtl(kArabicAlef, 20).continuation(),
        rtl(kArabicSeen, 15)},
       "ab \u0644\u0627\u0633", "000111"},
      {"Hebrew words in visual order keep their synthetic space between them",
       {rtl(kDalet, 0), rtl(kGimel, 5), rtl(kBet, 13), rtl(kAlef, 18)},
       "\u05D0\u05D1_\u05D2\u05D3", "11111"},
      // Leftmost strong character right to left: paragraph level 1, Latin at level 2.
      {"Hebrew paragraph with a Latin word",
       {rtl(kBet, 0), rtl(kAlef, 5), {' ', 10}, {'x', 15}, {'y', 20}},
       "xy \u05D0\u05D1", "22111"},
      {"Hebrew paragraph with a number",
       {{'1', 0}, {'2', 5}, {' ', 10}, rtl(kBet, 15), rtl(kAlef, 20)},
       "\u05D0\u05D1 12", "11122"},
      {"Arabic paragraph with Arabic-Indic digits",
       {{kArabicOne, 0}, {kArabicTwo, 5}, {' ', 10}, rtl(kArabicLam, 15), rtl(kArabicAlef, 20)},
       "\u0627\u0644 \u0661\u0662", "11122"},
      // Leftmost strong character Latin: paragraph level 0, each Hebrew run reversed.
      {"Latin paragraph with a Hebrew word",
       {{'a', 0}, {'b', 5}, {' ', 10}, rtl(kBet, 15), rtl(kAlef, 20)},
       "ab \u05D0\u05D1", "00011"},
      // A change of direction joins the line whatever the gap, so these stay one line.
      {"content order does not matter, only x",
       {rtl(kAlef, 20), {'a', 0}, rtl(kBet, 15), {'b', 5}, {' ', 10}},
       "ab \u05D0\u05D1", "00011"},
      {"digits alone are not re-levelled", {rtl(kArabicOne, 100), rtl(kArabicTwo, 95)},
       "\u0661\u0662", "11"},
      {"Arabic-Indic digits placed left to right keep their order",
       {rtl(kArabicOne, 0), rtl(kArabicTwo, 5), rtl(kArabicThree, 10), rtl(kArabicFour, 15)},
       "\u0661\u0662\u0663\u0664", "1333"},
      {"digits end a run placed left to right and keep their order",
       {{'a', 0}, rtl('b', 5), rtl('c', 10), rtl('d', 15), rtl(kArabicOne, 20),
        rtl(kArabicTwo, 25), rtl('e', 30), rtl('f', 35)},
       "abdc\u0661\u0662fe", "01333333"},
      // No strong right-to-left character: only the runs marked 3 turn round.
      {"runs placed left to right",
       {{'a', 0}, rtl('b', 5), rtl('c', 10), rtl('d', 15), {'e', 20}},
       "abdce", "01330"},
      {"left-to-right line untouched", {{'a', 0}, {'b', 5}, {'c', 10}}, "abc", "000"},
  };
}

// The test that decides whether a line is re-levelled agrees with the bidi classes everywhere.
TEST(PageFinishing, StrongRightToLeftIsClassRAlRleOrRlo) {
  for (int32_t cp = -1; cp <= 0x110000; ++cp) {
    const int bidi_class = ucdn_get_bidi_class(static_cast<uint32_t>(cp));
    const bool expected = bidi_class == UCDN_BIDI_CLASS_R || bidi_class == UCDN_BIDI_CLASS_AL ||
                          bidi_class == UCDN_BIDI_CLASS_RLE || bidi_class == UCDN_BIDI_CLASS_RLO;
    if (KorExtract::is_strong_rtl(cp) != expected) {
      ADD_FAILURE() << "code point " << cp;
      return;
    }
  }
}

TEST(PageFinishing, RightToLeftLinesComeInReadingOrder) {
  for (const OrderCase& c : order_cases()) {
    SCOPED_TRACE(c.name);
    const KorPage page = finish_glyphs(c.glyphs);
    EXPECT_EQ(layout(page), c.text);
    EXPECT_EQ(bidi_values(page), c.bidi);
  }
}

TEST(PageFinishing, OnlyLinesWithRightToLeftTextAreReordered) {
  // A Hebrew line between two lines marked 3 elsewhere: each line is finished on its own.
  const KorPage page = finish_glyphs({rtl(kAlef, 100), rtl(kBet, 95),
                                      {'a', 0, 88}, rtl('b', 5, 88), rtl('c', 10, 88)});
  EXPECT_EQ(layout(page), "\u05D0\u05D1|abc");
  EXPECT_EQ(bidi_values(page), "11|013");
}

TEST(PageFinishing, BoxesComeFromQuads) {
  // Two lines in one block, one in the next; ascender 0.75 and descender -0.25 of 10 units.
  const KorPage page = finish_glyphs({{'A', 10, 100}, {'B', 15, 100}, {'C', 0, 88},
                                      {'D', 0, 40}});
  ASSERT_EQ(layout(page), "AB|C||D");
  EXPECT_EQ(v(page.blocks[0].lines[0].bbox), (std::vector<float>{10, 97.5f, 20, 107.5f}));
  EXPECT_EQ(v(page.blocks[0].lines[1].bbox), (std::vector<float>{0, 85.5f, 5, 95.5f}));
  EXPECT_EQ(v(page.blocks[0].bbox), (std::vector<float>{0, 85.5f, 20, 107.5f}));
  EXPECT_EQ(v(page.blocks[1].bbox), (std::vector<float>{0, 37.5f, 5, 47.5f}));
  EXPECT_EQ(v(page.page_box), (std::vector<float>{0, 0, 600, 800}));

  // A rotated glyph: the box holds every corner of the parallelogram.
  const KorPage turned = finish_glyphs({ScriptGlyph{'A', 50, 50}.with_axes(0, 10, -10, 0)});
  EXPECT_EQ(v(turned.blocks[0].lines[0].bbox), (std::vector<float>{42.5f, 50, 52.5f, 55}));
}

TEST(PageFinishing, PageWithoutTextHasNoBlocks) {
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(612, 792);
  const float matrix[6] = {10, 0, 0, 10, 0, 0};
  extractor.add_char(-1, 0.5f, matrix, "F", 10, 0, false, false, false, false, 0, 0.8f, -0.2f, 0,
                     true);
  const KorPage page = extractor.finish_page();
  EXPECT_TRUE(page.blocks.empty());
  EXPECT_EQ(v(page.page_box), (std::vector<float>{0, 0, 612, 792}));
  EXPECT_EQ(extractor.get_text(page), "");
  EXPECT_TRUE(KorExtract::KorTextExtractor().finish_page().blocks.empty());
}

TEST(PageFinishing, NotANumberCornersKeepEveryCharacter) {
  // A glyph y axis of NaN leaves the glyph on its line but its lower-left corner without a
  // position; sorting such a line must still keep every character once.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<ScriptGlyph> glyphs;
  std::multiset<int> expected;
  for (int i = 0; i < 40; ++i) {
    ScriptGlyph g = rtl(kAlef + i % 4, 200 - 5 * i);
    if (i % 3 == 0) g = g.with_axes(10, 0, nan, 10);
    glyphs.push_back(g);
    expected.insert(g.unicode);
  }
  const KorPage page = finish_glyphs(glyphs);
  ASSERT_EQ(page.blocks.size(), 1u);
  ASSERT_EQ(page.blocks[0].lines.size(), 1u);
  std::multiset<int> codes;
  for (const auto& ch : page.blocks[0].lines[0].chars) codes.insert(ch.unicode);
  EXPECT_EQ(codes, expected);
}

// Finishing reorders lines in place; doing it again must not turn them round once more.
TEST(PageFinishing, FinishingTwiceGivesTheSamePage) {
  for (const OrderCase& c : order_cases()) {
    SCOPED_TRACE(c.name);
    KorExtract::KorTextExtractor extractor;
    extractor.begin_page(600, 800);
    korvane_test::add_glyphs(extractor, c.glyphs);
    const KorPage first = extractor.finish_page();
    const KorPage second = extractor.finish_page();
    EXPECT_EQ(layout(second), c.text);
    EXPECT_EQ(bidi_values(second), c.bidi);
    EXPECT_EQ(v(second.blocks[0].bbox), v(first.blocks[0].bbox));
  }
  // Characters added after finishing are finished by the next call.
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(600, 800);
  korvane_test::add_glyphs(extractor, {{'a', 0}});
  extractor.finish_page();
  korvane_test::add_glyphs(extractor, {{'b', 5}});
  const KorPage more = extractor.finish_page();
  EXPECT_EQ(layout(more), "ab");
  EXPECT_EQ(more.blocks[0].lines[0].bbox.x1, 10);
}

// Everything a finished page holds, for comparing runs bit for bit.
std::string dump(const KorPage& page) {
  std::string out = layout(page) + "/" + bidi_values(page);
  auto add = [&out](float f) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof f);
    std::memcpy(&bits, &f, sizeof f);
    out += ' ';
    out += std::to_string(bits);
  };
  for (const auto& block : page.blocks) {
    for (float f : v(block.bbox)) add(f);
    for (const auto& line : block.lines) {
      for (float f : v(line.bbox)) add(f);
      for (const auto& ch : line.chars) {
        for (float f : ch.quad) add(f);
      }
    }
  }
  return out;
}

// A page of every reordering case, one case per line.
std::vector<ScriptGlyph> rtl_page() {
  std::vector<ScriptGlyph> glyphs;
  float y = 700;
  for (const OrderCase& c : order_cases()) {
    for (ScriptGlyph g : c.glyphs) {
      g.y = y;
      glyphs.push_back(g);
    }
    y -= 12;
  }
  return glyphs;
}

// Taking the page by move must give what finishing gives, whether or not the page was finished
// before, and leave nothing behind that a later character could reach.
TEST(PageFinishing, TakingThePageGivesTheFinishedPage) {
  const std::vector<ScriptGlyph> glyphs = rtl_page();
  KorExtract::KorTextExtractor reference;
  reference.begin_page(600, 800);
  korvane_test::add_glyphs(reference, glyphs);
  const std::string expected = dump(reference.finish_page());
  for (const bool finish_first : {false, true}) {
    SCOPED_TRACE(finish_first ? "finished first" : "taken unfinished");
    KorExtract::KorTextExtractor extractor;
    extractor.begin_page(600, 800);
    korvane_test::add_glyphs(extractor, glyphs);
    if (finish_first) extractor.finish_page();
    const KorPage taken = extractor.take_finished_page();
    EXPECT_EQ(dump(taken), expected);
    EXPECT_EQ(v(taken.page_box), (std::vector<float>{0, 0, 600, 800}));
    EXPECT_TRUE(extractor.finish_page().blocks.empty());
  }
  // A line ending in a hyphen marks that line when the next one opens; once taken, that line
  // is gone and must not be reached.
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(600, 800);
  korvane_test::add_glyphs(extractor, {{'a', 0}, {'-', 5}});
  EXPECT_EQ(layout(extractor.take_finished_page()), "a-");
  korvane_test::add_glyphs(extractor, {{'b', 0, 88}});
  const KorPage after = extractor.take_finished_page();
  EXPECT_EQ(layout(after), "b");
  EXPECT_FALSE(after.blocks[0].lines[0].join_next);
}

TEST(PageFinishing, RightToLeftPagesOnEightThreadsAtOnce) {
  const std::string expected = dump(finish_glyphs(rtl_page()));
  ASSERT_NE(expected.find("\u05D0\u05D1 12"), std::string::npos);
  constexpr int kThreads = 8;
  constexpr int kPagesPerThread = 200;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &expected, &mismatches] {
      const std::vector<ScriptGlyph> glyphs = rtl_page();
      KorExtract::KorTextExtractor extractor;
      for (int i = 0; i < kPagesPerThread; ++i) {
        extractor.begin_page(600, 800);
        korvane_test::add_glyphs(extractor, glyphs);
        if (dump(extractor.finish_page()) != expected) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
