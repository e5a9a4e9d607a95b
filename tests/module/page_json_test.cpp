/*
 * Checks that the direct page-JSON writer gives exactly the bytes of building a JSON tree and
 * dumping it with the library. It does so on hand-worked pages, under a changed locale and on many
 * seeded random pages, and it tests the number and string helpers against the library's own dump.
 * Every page test goes through both(), which checks that the two paths agree before returning the
 * text. A failing page must raise the library's type_error with the same message on both paths.
 */
#include "module/page_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/json_text.h"
#include "page_fixture.h"

namespace {

using korvane_test::CharStyle;
using korvane_test::make_block;
using korvane_test::make_line;
using korvane_test::make_page;

// Both writers must agree; the result is the direct writer's text.
std::string both(const ExtractedPage& page, int index, bool chars, bool sort) {
  const std::string direct = KorExtract::page_json_text(page, index, chars, sort);
  // A mismatch is recorded but is not fatal, so the caller still gets the direct text to check
  // against its own expectation.
  EXPECT_EQ(direct,
            KorExtract::dump_page_json(KorExtract::build_page_json(page, index, chars, sort)));
  return direct;
}

TEST(PageJson, EmptyPage) {
  // Keys come out in alphabetical order, and whole-number doubles keep a trailing .0.
  EXPECT_EQ(both(make_page({}, {0, 0, 595, 842}), 0, false, false),
            R"({"blocks":[],"height":842.0,"page_num":0,"width":595.0})");
}

TEST(PageJson, SmallPageByteForByte) {
  // Values exact in binary, so the expected text can be worked out by hand.
  const CharStyle style{.font = "F1", .size = 10, .color = 0xFF0000, .bold = true,
                        .ascender = 0.5f, .descender = -0.25f};
  // With size 10, ascender 0.5 and descender -0.25, the quads run from y 697.5 to 705. Flipped
  // against the page height 792, that gives the 87.0 to 94.5 seen below, and origin y 792 − 700 =
  // 92.
  const ExtractedPage page = make_page({make_block({make_line(U"Hi", 72, 700, style)})});
  const std::string head =
      R"({"blocks":[{"bbox":[72.0,87.0,84.0,94.5],"lines":[{"bbox":[72.0,87.0,84.0,94.5],)"
      R"("dir":[1.0,0.0],"spans":[{"ascender":0.5,"bbox":[72.0,87.0,84.0,94.5],)";
  // Per-character records appear only when chars is requested, and they sort between the span's
  // bbox and color keys.
  const std::string chars =
      R"("chars":[{"bbox":[72.0,87.0,78.0,94.5],"bidi":0,"c":"H","flags":16,)"
      R"("origin":[72.0,92.0],"u":72,"wmode":0},{"bbox":[78.0,87.0,84.0,94.5],"bidi":0,)"
      R"("c":"i","flags":16,"origin":[78.0,92.0],"u":105,"wmode":0}],)";
  // Flags 16 is the bold bit alone, and 0xFF0000 is 16711680 in decimal.
  const std::string tail =
      R"("color":16711680,"descender":-0.25,"flags":16,"font":"F1","origin":[72.0,92.0],)"
      R"("size":10.0,"text":"Hi"}],"wmode":0}],"type":0}],"height":792.0,"page_num":3,)"
      R"("width":612.0})";
  // Without chars the span has no chars key at all.
  EXPECT_EQ(both(page, 3, false, false), head + tail);
  EXPECT_EQ(both(page, 3, true, false), head + chars + tail);
}

// A process whose C++ locale writes decimal commas and groups thousands.
struct CommaDecimal : std::numpunct<char> {
  // A decimal comma, a dot as thousands separator and groups of three: a number formatted through
  // the global locale would read 10,25 or 1.234.567.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(PageJson, NumbersIgnoreTheProcessLocale) {
  const ExtractedPage page =
      make_page({make_block({make_line(U"x", 1234.5f, 700, {.size = 10.25f})})}, {0, 0, 5000, 792});
  // Width 5000 keeps x 1234.5 on the page, and page number 1234567 is large enough to be grouped.
  const std::string classic = both(page, 1234567, true, false);
  // std::locale::global returns the old locale, which is put back before the checks so later tests
  // run under it.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const std::string localised = both(page, 1234567, true, false);
  std::locale::global(previous);
  EXPECT_EQ(localised, classic);
  // The classic output is checked on its own as well, so two equal but wrong strings would still
  // fail.
  EXPECT_NE(classic.find("\"size\":10.25,"), std::string::npos);
  EXPECT_NE(classic.find("\"page_num\":1234567,"), std::string::npos);
}

TEST(PageJson, SortReordersBlocksOnly) {
  // The first block's lines sit at baselines 100 and 700, so its box reaches down to y 97.6, while
  // the second block lies between 397.6 and 409.6. Sorting moves whole blocks, and a still
  // precedes b inside the first block.
  const ExtractedPage page = make_page({
      make_block({make_line(U"a", 72, 100), make_line(U"b", 72, 700)}),
      make_block({make_line(U"c", 72, 400)}),
  });
  // Collects the first character of each span's text. The search key "text":" is eight characters
  // long, so text[p + 8] is the value's first character.
  auto order = [](const std::string& text) {
    std::string out;
    for (size_t p = text.find("\"text\":\""); p != std::string::npos;
         p = text.find("\"text\":\"", p + 1)) {
      out.push_back(text[p + 8]);
    }
    return out;
  };
  // Unsorted, blocks and lines keep their stored order.
  EXPECT_EQ(order(both(page, 0, false, false)), "abc");
  EXPECT_EQ(order(both(page, 0, false, true)), "cab");  // the lower block goes last
}

TEST(JsonText, Numbers) {
  struct Case {
    double value;
    const char* text;
  };
  // Floats are widened to double before writing, so 0.8f shows the double's shortest round-trip
  // digits rather than 0.8. Exponents keep a sign and two digits, and NaN and both infinities
  // become null.
  const std::vector<Case> cases = {
      {595.0, "595.0"},
      {12.0, "12.0"},
      {0.8f, "0.800000011920929"},
      {-0.2f, "-0.20000000298023224"},
      {841.89f, "841.8900146484375"},
      {1e15, "1e+15"},
      {1e-5, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<float>::denorm_min(), "1.401298464324817e-45"},
      {std::numeric_limits<float>::max(), "3.4028234663852886e+38"},
  };
  for (const auto& c : cases) {
    std::string out;
    KorExtract::append_json_double(out, c.value);
    EXPECT_EQ(out, c.text);
    // Each expected text is also checked against the library's dump of the same double.
    EXPECT_EQ(out, nlohmann::json(c.value).dump()) << c.text;
  }
  std::string ints;
  // The most negative 32-bit value and the largest 24-bit colour cover the signed and unsigned
  // paths.
  KorExtract::append_json_int(ints, -2147483648LL);
  ints.push_back(' ');
  KorExtract::append_json_uint(ints, 0xFFFFFF);
  EXPECT_EQ(ints, "-2147483648 16777215");
}

TEST(JsonText, Strings) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\""},
      {"/", "\"/\""},
  };
  for (const auto& c : cases) {
    std::string out;
    KorExtract::append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
    // With ensure_ascii off and the strict error handler, the library writes UTF-8 unescaped and
    // throws on invalid bytes, which is the behaviour the writer must match.
    EXPECT_EQ(out, nlohmann::json(c.in).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
  }
}

TEST(JsonText, InvalidUtf8FailsWithTheLibraryMessage) {
  struct Case {
    std::string in, message;
  };
  // The index names the first byte that breaks a sequence, counted from the start of the string. A
  // sequence cut off by the end of the string instead reports its last byte.
  const std::vector<Case> cases = {
      {"ab\xFF", "invalid UTF-8 byte at index 2: 0xFF"},
      {"\xED\xA0\x80", "invalid UTF-8 byte at index 1: 0xA0"},  // a surrogate
      {"\xC0\xAF", "invalid UTF-8 byte at index 0: 0xC0"},      // overlong
      {"\xE0\x9F\x80", "invalid UTF-8 byte at index 1: 0x9F"},
      {"\xF4\x90\x80\x80", "invalid UTF-8 byte at index 1: 0x90"},  // above U+10FFFF
      {"\xF5", "invalid UTF-8 byte at index 0: 0xF5"},
      {"x\x80", "invalid UTF-8 byte at index 1: 0x80"},
      {"\xC3(", "invalid UTF-8 byte at index 1: 0x28"},
      {"\xE2\x82\x41", "invalid UTF-8 byte at index 2: 0x41"},
      {"ok\xC3", "incomplete UTF-8 string; last byte: 0xC3"},
      {"\xF0\x9F\x98", "incomplete UTF-8 string; last byte: 0x98"},
  };
  for (const auto& c : cases) {
    // A type_error with id 316 carries this prefix in what(), so the full text is compared.
    const std::string expected = "[json.exception.type_error.316] " + c.message;
    std::string out;
    try {
      KorExtract::append_json_string(out, c.in);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const nlohmann::json::type_error& e) {
      EXPECT_EQ(std::string(e.what()), expected);
      EXPECT_EQ(e.id, 316);
    }
    // The same input through the library must fail with the same text, which keeps these
    // expectations tied to it.
    try {
      (void)nlohmann::json(c.in).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
      ADD_FAILURE() << "the library accepts " << c.message;
    } catch (const nlohmann::json::type_error& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

// Pages built from awkward values: every writer output must equal the library's dump, and a
// failure must carry the library's message.
class RandomPages {
 public:
  // A fixed seed makes each generated page reproducible, so a failing seed can be rerun on its
  // own.
  explicit RandomPages(unsigned seed) : rng_(seed) {}

  ExtractedPage page() {
    // Besides the four right angles, negative, oblique and odd rotations are drawn.
    const int rotations[] = {0, 90, 180, 270, -90, 45, 315, 7};
    ExtractedPage p = make_page({}, box(), rotations[pick(8)]);
    // Media and crop boxes are drawn independently, so the crop box may lie partly or wholly
    // outside the media box.
    p.geometry.crop_box = box();
    const int blocks = pick(4);
    for (int b = 0; b < blocks; ++b) {
      std::vector<KorExtract::KorLine> lines;
      const int n = 1 + pick(3);
      for (int l = 0; l < n; ++l) lines.push_back(line());
      p.page.blocks.push_back(make_block(std::move(lines)));
      // About one block in six gets type 2 instead of 0.
      p.page.blocks.back().type = pick(6) == 0 ? 2 : 0;
    }
    return p;
  }

 private:
  // The result is uniform over 0 to n − 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  float value() {
    const float specials[] = {0.0f,
                              -0.0f,
                              0.8f,
                              -0.2f,
                              841.89f,
                              1e-30f,
                              3e38f,
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e15f,
                              1e-5f,
                              0.0001f};
    // One draw in three takes a special value: signed zeros, floats with long decimal forms once
    // widened, extremes, a denormal, NaN or an infinity.
    if (pick(3) == 0) return specials[pick(14)];
    return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng_);
  }

  KorExtract::Rect box() {
    // One box in four has four arbitrary corners, which may be inverted or non-finite. The rest
    // start at the origin with a width of 100 to 899 and a height of 100 to 999.
    if (pick(4) == 0) return {value(), value(), value(), value()};
    return {0, 0, 100.0f + static_cast<float>(pick(800)), 100.0f + static_cast<float>(pick(900))};
  }

  int32_t code_point() {
    const int32_t pool[] = {'a', 'Z', ' ', '"', '\\', '\t', '\n', 0x1F, 0x7F, 0xE9, 0x2028,
                            0x2029, 0x1F600, 0x10FFFF, 0, -1, 0x110000, '-', 0x5D0, 0xFFFD};
    if (pick(40) == 0) return 0xD800 + pick(0x800);  // a surrogate makes the dump fail
    // The pool mixes characters that need escapes, line and paragraph separators, astral
    // characters, and 0, -1 and 0x110000, which lie outside Unicode.
    return pool[pick(20)];
  }

  std::string font() {
    const char* pool[] = {"Helvetica", "Times-Bold", "\xC3\xA9t\xC3\xA9", "A\"B\\C"};
    // About one font in sixty is invalid UTF-8: a stray 0xFF, or a two-byte lead cut off at the
    // end.
    if (pick(60) == 0) return pick(2) ? std::string("F\xFF") : std::string("F\xC3");
    // This name has an embedded zero byte; the explicit length of 9 keeps the bytes after the
    // zero.
    if (pick(30) == 0) return std::string("Zero\0Byte", 9);
    return pool[pick(4)];
  }

  KorExtract::KorLine line() {
    KorExtract::KorLine l;
    const int n = 1 + pick(8);
    // Initializers in a braced list run left to right, so the draws from font() and value() come
    // in a fixed order for a given seed.
    const CharStyle styles[] = {{.font = font(), .size = value()},
                                {.font = font(), .size = 12, .color = 0xFFFFFF, .bold = true},
                                {.synthetic = true},
                                {.italic = true, .serif = true, .mono = true}};
    for (int i = 0; i < n; ++i) {
      KorExtract::KorChar c = korvane_test::make_char(code_point(), value(), value(),
                                                      styles[pick(4)]);
      // One character in five gets one quad coordinate replaced, and finish_line then recomputes
      // the box from the changed quads.
      if (pick(5) == 0) c.quad[pick(8)] = value();
      c.bidi = pick(4);
      l.chars.push_back(c);
    }
    korvane_test::finish_line(l);
    // Direction components take arbitrary values, NaN and infinities included, and wmode is 0 or
    // 1.
    l.dir[0] = value();
    l.dir[1] = value();
    l.wmode = pick(2);
    return l;
  }

  std::mt19937 rng_;
};

TEST(PageJson, DirectWriterMatchesTheLibraryDump) {
  int failures = 0, pages = 0;
  // 400 seeds, each with every chars and sort combination, give 1,600 comparisons.
  for (unsigned seed = 1; seed <= 400; ++seed) {
    RandomPages gen(seed);
    const ExtractedPage page = gen.page();
    for (bool chars : {false, true}) {
      for (bool sort : {false, true}) {
        std::string tree_text, tree_error, direct_text, direct_error;
        // Each path keeps its own text and error, and a path that throws leaves its text empty.
        // Equal texts plus equal errors therefore mean both paths failed alike or both succeeded
        // alike.
        try {
          tree_text = KorExtract::dump_page_json(
              KorExtract::build_page_json(page, static_cast<int>(seed), chars, sort));
        } catch (const nlohmann::json::type_error& e) {
          tree_error = e.what();
        }
        try {
          direct_text = KorExtract::page_json_text(page, static_cast<int>(seed), chars, sort);
        } catch (const nlohmann::json::type_error& e) {
          direct_error = e.what();
        }
        ASSERT_EQ(direct_text, tree_text) << "seed " << seed;
        ASSERT_EQ(direct_error, tree_error) << "seed " << seed;
        // A page counts as failing when the library path threw, which the assert above has shown
        // the direct path did too.
        failures += !tree_error.empty();
        ++pages;
      }
    }
  }
  // Both branches were exercised.
  EXPECT_GT(failures, 10);
  EXPECT_GT(pages - failures, 1000);
}

}  // namespace
