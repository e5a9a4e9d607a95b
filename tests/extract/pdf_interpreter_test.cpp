#include "extract/pdf_interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_limits.h"
#include "support/glyph_recorder.h"
#include "support/heap_bytes.h"

namespace {

using KorExtract::KorFormXObject;
using KorExtract::PageFormXObjectMap;
using KorExtract::Rect;
using korvane_test::GlyphRecorder;
using korvane_test::run_content;
using korvane_test::RunOptions;
using korvane_test::StandInMaps;

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t k = 0; k < n; ++k) out += s;
  return out;
}

std::vector<float> origins_x(const GlyphRecorder& r) {
  std::vector<float> out;
  for (const auto& c : r.chars) out.push_back(c.m[4]);
  return out;
}

// Text shows only once a font is chosen. F1 is in no map, so its bytes read as StandardEncoding
// with the default widths, at size 12 as before any Tf.
GlyphRecorder run_with_font(const std::string& content, const StandInMaps& maps = {},
                            const RunOptions& options = {}) {
  return run_content("/F1 12 Tf " + content, maps, options);
}

TEST(PdfInterpreter, EmptyContentCallsNothing) {
  const GlyphRecorder r = run_content("");
  EXPECT_EQ(r.text_objects, 0);
  EXPECT_TRUE(r.chars.empty());
}

// A font the resources lack reads its bytes as StandardEncoding (0x27 is quoteright there).
TEST(PdfInterpreter, UnknownFontReadsStandardEncodingWithDefaultWidths) {
  const GlyphRecorder r = run_content("BT /F1 12 Tf (a'c) Tj ET");
  EXPECT_EQ(r.text_objects, 1);
  ASSERT_EQ(r.chars.size(), 3u);
  EXPECT_EQ(r.code_points(), (std::vector<int>{'a', 0x2019, 'c'}));
  for (const auto& c : r.chars) {
    EXPECT_EQ(c.font, "F1");
    EXPECT_FLOAT_EQ(c.size, 12);
    EXPECT_FLOAT_EQ(c.advance, 0.55f);
    EXPECT_TRUE(c.starts);
    EXPECT_TRUE(c.serif);
    EXPECT_FLOAT_EQ(c.ascender, 0.8f);
    EXPECT_FLOAT_EQ(c.descender, -0.2f);
    EXPECT_EQ(c.wmode, 0);
  }
  EXPECT_EQ(origins_x(r), (std::vector<float>{0, 0.55f * 12, 2 * (0.55f * 12)}));
}

// Text shown outside BT ... ET uses the text state as it stands: the matrices of the last
// text object (or identity before any), the font and spacings set so far.
TEST(PdfInterpreter, TextOperatorsOutsideTextObjectShowWithTheStateAsItStands) {
  struct Case {
    const char* content;
    std::vector<float> x;  // origins of the shown glyphs
    std::vector<float> y;
  };
  const float w = 0.55f * 12;
  const std::vector<Case> cases = {
      {"(a) Tj", {0}, {0}},
      {"[(a) -1000 (b)] TJ", {0, w + 12}, {0, 0}},
      {"10 TL (a) '", {0}, {-10}},
      {"10 TL 1 2 (a) \" (b) Tj", {0, w + 2}, {-10, -10}},
      {"BT 5 7 Td ET (a) Tj", {5}, {7}},
      {"BT 5 7 Td (a) Tj ET (b) Tj", {5, 5 + w}, {7, 7}},
      {"BT /F2 20 Tf ET 3 Tc (ab) Tj", {0, 0.55f * 20 + 3}, {0, 0}},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_with_font(c.content);
    std::vector<float> ys;
    for (const auto& ch : r.chars) ys.push_back(ch.m[5]);
    EXPECT_EQ(origins_x(r), c.x) << c.content;
    EXPECT_EQ(ys, c.y) << c.content;
  }
}

TEST(PdfInterpreter, TextPositioningOperators) {
  struct Case {
    const char* content;
    float x, y;
  };
  const std::vector<Case> cases = {
      {"BT 10 20 Td (a) Tj ET", 10, 20},
      {"BT 10 20 Td 5 5 Td (a) Tj ET", 15, 25},
      {"BT 1 0 0 1 100 200 Tm 10 0 Td (a) Tj ET", 110, 200},
      {"BT 0 -14 TD T* (a) Tj ET", 0, -28},
      {"BT 16 TL T* (a) Tj ET", 0, -16},
      {"BT 16 TL 1 0 0 1 0 100 Tm (x) ' ET", 0, 84},
      {"BT 16 TL 3 1 (x) \" ET", 0, -16},
      // The pen after a shown string does not move the line matrix.
      {"BT 16 TL (abc) Tj T* (a) Tj ET", 0, -16},
      // Text state survives ET and BT; the matrices do not.
      {"BT 50 50 Td ET BT (a) Tj ET", 0, 0},
      {"2 0 0 2 10 10 cm BT 5 5 Td (a) Tj ET", 20, 20},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_with_font(c.content);
    ASSERT_FALSE(r.chars.empty()) << c.content;
    EXPECT_FLOAT_EQ(r.chars.back().m[4], c.x) << c.content;
    EXPECT_FLOAT_EQ(r.chars.back().m[5], c.y) << c.content;
  }
}

TEST(PdfInterpreter, SaveAndRestoreState) {
  struct Case {
    const char* content;
    float x, a;
  };
  const std::vector<Case> cases = {
      {"q 2 0 0 2 0 0 cm Q BT (a) Tj ET", 0, 12},
      {"Q Q BT (a) Tj ET", 0, 12},
      // Text and line matrices are saved too.
      {"BT 10 0 Td q 50 0 Td Q (a) Tj ET", 10, 12},
      {"BT q /F1 24 Tf Q (a) Tj ET", 0, 12},
      {"q 3 0 0 3 0 0 cm q Q BT (a) Tj ET Q", 0, 36},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_with_font(c.content);
    ASSERT_EQ(r.chars.size(), 1u) << c.content;
    EXPECT_FLOAT_EQ(r.chars[0].m[4], c.x) << c.content;
    EXPECT_FLOAT_EQ(r.chars[0].m[0], c.a) << c.content;
  }
}

TEST(PdfInterpreter, Colours) {
  struct Case {
    const char* content;
    uint32_t color;
  };
  const std::vector<Case> cases = {
      {"1 0 0 rg", 0xFF0000},
      {"0.5 g", 0x808080},
      {"-1 2 0.5 rg", 0x00FF80},
      {"0 0 0 1 k", 0x231F20},
      {"1 0 0 0 k", 0x00FFFF},
      {"1 0 0 RG", 0x000000},  // stroke colour, shown with mode 0: fill stays black
      {"1 0 0 RG 1 Tr", 0xFF0000},
      {"0 1 0 rg 1 0 0 RG 3 Tr", 0x00FF00},
      {"0 1 0 rg 1 0 0 RG 5 Tr", 0xFF0000},
      {"0 1 0 rg 1 0 0 RG 5.4 Tr", 0xFF0000},
      {"0 1 0 rg 1 0 0 RG 0.6 Tr", 0xFF0000},
      {"0 1 0 rg 1 0 0 RG 7.6 Tr", 0x00FF00},
      {"0 1 0 rg 1 0 0 RG -3 Tr", 0x00FF00},
      {"0 0 1 rg 0.2 G", 0x0000FF},
      // Missing or mistyped operands leave the colour alone.
      {"0 0 1 rg 1 0 rg", 0x0000FF},
      {"0 0 1 rg 1 /X 0 rg", 0x0000FF},
      // cs changes the space, not the colour; sc then reads components in it.
      {"0 0 1 rg /DeviceGray cs", 0x0000FF},
      {"/DeviceRGB cs 0 1 0 sc", 0x00FF00},
      {"/DeviceCMYK cs 0 0 0 0 scn", 0xFFFFFF},
      {"/DeviceGray cs 1 sc", 0xFFFFFF},
      {"/Unknown cs 0 0 1 rg /Unknown cs 1 0 0 sc", 0xFF0000},
      {"q 1 0 0 rg Q", 0x000000},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_with_font(std::string(c.content) + " BT (a) Tj ET");
    ASSERT_EQ(r.chars.size(), 1u) << c.content;
    EXPECT_EQ(r.chars[0].color, c.color) << c.content;
  }
}

TEST(PdfInterpreter, InvisibleAndClippingModesStillReportText) {
  for (int mode = 0; mode <= 7; ++mode) {
    const GlyphRecorder r =
        run_with_font("BT " + std::to_string(mode) + " Tr (ab) Tj ET");
    EXPECT_EQ(r.chars.size(), 2u) << mode;
  }
}

TEST(PdfInterpreter, ClipRectangles) {
  struct Case {
    const char* content;
    bool shown;
  };
  const Rect page{0, 0, 600, 800};
  const std::vector<Case> cases = {
      {"0 0 100 100 re W n BT 1 0 0 1 150 50 Tm (a) Tj ET", false},
      {"0 0 100 100 re W n BT 1 0 0 1 50 50 Tm (a) Tj ET", true},
      {"0 0 100 100 re n BT 1 0 0 1 150 50 Tm (a) Tj ET", true},
      // W and then a painting operator without any point leaves the clip alone.
      {"W f BT 1 0 0 1 150 50 Tm (a) Tj ET", true},
      // The clip is taken through the ctm of the path.
      {"2 0 0 2 0 0 cm 0 0 100 100 re W n 0.5 0 0 0.5 0 0 cm BT 1 0 0 1 150 50 Tm (a) Tj ET",
       true},
      // Clips narrow within a level and come back with Q.
      {"q 0 0 100 100 re W n Q BT 1 0 0 1 150 50 Tm (a) Tj ET", true},
      {"0 0 300 300 re W n 200 0 m 400 0 l 400 300 l h W* n BT 1 0 0 1 100 50 Tm (a) Tj ET",
       false},
      {"0 0 m 100 0 l 100 100 l h W S BT 1 0 0 1 150 50 Tm (a) Tj ET", false},
      {"0 0 m 50 50 100 50 100 100 c W B BT 1 0 0 1 150 50 Tm (a) Tj ET", false},
      {"0 0 m 100 50 100 100 v W b* BT 1 0 0 1 150 50 Tm (a) Tj ET", false},
      // The page clip: a glyph beyond the page is dropped.
      {"BT 1 0 0 1 700 50 Tm (a) Tj ET", false},
      {"BT 1 0 0 1 590 50 Tm (a) Tj ET", true},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.page_clip = &page;
    const GlyphRecorder r = run_with_font(c.content, {}, options);
    EXPECT_EQ(r.chars.size(), c.shown ? 1u : 0u) << c.content;
  }
}

TEST(PdfInterpreter, PageClipWithAnyTwoCornersIsNormalised) {
  const std::string content = "BT 1 0 0 1 100 100 Tm (ab) Tj 1 0 0 1 700 100 Tm (c) Tj ET";
  const Rect ordinary{0, 0, 612, 792};
  RunOptions options;
  options.page_clip = &ordinary;
  const GlyphRecorder expected = run_with_font(content, {}, options);
  ASSERT_EQ(expected.chars.size(), 2u);
  for (const Rect& box : {Rect{612, 792, 0, 0}, Rect{0, 792, 612, 0}, Rect{612, 0, 0, 792}}) {
    options.page_clip = &box;
    const GlyphRecorder r = run_with_font(content, {}, options);
    ASSERT_EQ(r.chars.size(), expected.chars.size());
    for (size_t k = 0; k < r.chars.size(); ++k) {
      EXPECT_EQ(r.chars[k].m[4], expected.chars[k].m[4]);
      EXPECT_EQ(r.chars[k].unicode, expected.chars[k].unicode);
    }
  }
}

TEST(PdfInterpreter, InheritedClipNarrowsThePageClip) {
  const Rect page{0, 0, 600, 800};
  const Rect clip{0, 0, 100, 100};
  RunOptions options;
  options.page_clip = &page;
  options.clip = &clip;
  EXPECT_TRUE(run_with_font("BT 1 0 0 1 150 50 Tm (a) Tj ET", {}, options).chars.empty());
  options.page_clip = nullptr;
  EXPECT_TRUE(run_with_font("BT 1 0 0 1 150 50 Tm (a) Tj ET", {}, options).chars.empty());
  EXPECT_EQ(run_with_font("BT 1 0 0 1 50 50 Tm (a) Tj ET", {}, options).chars.size(), 1u);
}

TEST(PdfInterpreter, FontSelection) {
  StandInMaps maps;
  maps.matrices["Slant"] = {0.001f, 0, 0.0003f, 0.001f, 0, 0};
  maps.matrices["Upright"] = {0.001f, 0, 0.00005f, 0.001f, 0, 0};
  KorExtract::KorFontVerticalMetrics plain;
  plain.ascent = 0.9f;
  plain.descent = -0.3f;
  plain.is_serif = false;
  plain.is_monospace = true;
  maps.vmetrics["ABCDEF+Arial-SemiBold"] = plain;
  maps.set_widths("Wide", {{-1, 0.75f}, {-2, 1}, {-3, 1}});
  maps.set_widths("NoDefault", {{65, 0.5f}});
  struct Case {
    const char* font;
    bool bold, italic, serif, mono;
    float advance, ascent;
  };
  const std::vector<Case> cases = {
      {"Helvetica", false, false, true, false, 0.55f, 0.8f},
      {"XYZ+TimesBlack", true, false, true, false, 0.55f, 0.8f},
      {"Heavy", true, false, true, false, 0.55f, 0.8f},
      {"DemiLight", true, false, true, false, 0.55f, 0.8f},
      {"Slant", false, true, true, false, 0.55f, 0.8f},
      {"Upright", false, false, true, false, 0.55f, 0.8f},
      // Vertical metrics override what the name said.
      {"ABCDEF+Arial-SemiBold", false, false, false, true, 0.55f, 0.9f},
      {"Wide", true, true, true, false, 0.75f, 0.8f},
      {"NoDefault", false, false, true, false, 0.55f, 0.8f},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r =
        run_content(std::string("BT /") + c.font + " 10 Tf (a) Tj ET", maps);
    ASSERT_EQ(r.chars.size(), 1u) << c.font;
    const auto& ch = r.chars[0];
    EXPECT_EQ(ch.font, c.font);
    EXPECT_EQ(ch.bold, c.bold) << c.font;
    EXPECT_EQ(ch.italic, c.italic) << c.font;
    EXPECT_EQ(ch.serif, c.serif) << c.font;
    EXPECT_EQ(ch.mono, c.mono) << c.font;
    EXPECT_FLOAT_EQ(ch.advance, c.advance) << c.font;
    EXPECT_FLOAT_EQ(ch.ascender, c.ascent) << c.font;
  }
  // Tf needs a name and then a number.
  const GlyphRecorder bad = run_content("BT /Wide 10 Tf 12 /Heavy Tf (a) Tj ET", maps);
  EXPECT_EQ(bad.chars[0].font, "Wide");
}

TEST(PdfInterpreter, FontKindsSplitCodes) {
  StandInMaps maps;
  // A simple font, an Identity-H font, a font with mixed codespace ranges and a font with
  // ranges but no code-bytes entry.
  maps.set_unicode("Simple", {{0x41, {'A'}}, {0x42, {'B'}}});
  maps.code_bytes["Ident"] = 2;
  maps.set_codespaces("Ident", {{2, 0, 0xFFFF}});
  maps.set_unicode("Ident", {{0x0041, {'A'}}, {0x4142, {'X'}}});
  maps.code_bytes["Mixed"] = 2;
  maps.set_codespaces("Mixed", {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}});
  maps.set_unicode("Mixed", {{0x8140, {0x3000}}, {0x41, {'A'}}, {0xA0, {'!'}}});
  maps.code_bytes["TwoNoRanges"] = 2;
  maps.set_unicode("TwoNoRanges", {{0x0041, {'A'}}, {0x00, {'Z'}}});
  maps.set_codespaces("RangesOnly", {{2, 0, 0xFFFF}});
  maps.set_unicode("RangesOnly", {{0x4142, {'Y'}}});
  // A UTF-8-like encoding: ranges hold codes byte by byte, four-byte codes pass 0x7FFFFFFF,
  // and bytes outside every range are codes of the shortest range's length.
  maps.code_bytes["Utf8"] = 4;
  maps.set_codespaces("Utf8", {{4, 0xF0808080, 0xF7BFBFBF}, {3, 0xE08080, 0xEFBFBF},
                               {1, 0x00, 0x7F}});
  maps.set_unicode("Utf8", {{0x41, {'A'}}, {0xE0, {'-'}}, {0xE28094, {0x2014}},
                            {static_cast<int>(0xF09F9880u), {0x1F600}}});
  maps.code_bytes["Wide"] = 2;
  maps.set_codespaces("Wide", {{2, 0x8140, 0x9FFC}});
  maps.set_unicode("Wide", {{0x8140, {0x3000}}, {0x4142, {'W'}}});
  struct Case {
    const char* font;
    const char* string;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"Simple", "<4142>", {'A', 'B'}},
      {"Ident", "<00414142>", {'A', 'X'}},
      {"Ident", "<0041414242>", {'A', 'X', 0xFFFD}},  // a last lone byte is one code
      {"Mixed", "<814041>", {0x3000, 'A'}},
      {"Mixed", "<A041>", {'!', 'A'}},
      {"TwoNoRanges", "<004100>", {'A', 'Z'}},
      {"RangesOnly", "<4142>", {'Y'}},
      {"Utf8", "<E0E0E0>", {'-', '-', '-'}},
      {"Utf8", "<E2809441F09F9880>", {0x2014, 'A', 0x1F600}},
      {"Wide", "<41428140>", {'W', 0x3000}},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(
        std::string("BT /") + c.font + " 10 Tf " + c.string + " Tj ET", maps);
    EXPECT_EQ(r.code_points(), c.expected) << c.font << " " << c.string;
  }
}

TEST(PdfInterpreter, TjArrayAdjustments) {
  StandInMaps maps;
  maps.set_widths("F", {{-1, 0.5f}});
  // 10 pt, width 5 per glyph: -1000 moves 10 to the right, 500 moves 5 to the left.
  const GlyphRecorder r = run_content("BT /F 10 Tf [(a) -1000 (b) 500 /N (c) true] TJ ET", maps);
  EXPECT_EQ(origins_x(r), (std::vector<float>{0, 15, 15}));
  const GlyphRecorder scaled = run_content("BT /F 10 Tf 50 Tz [(a) -1000 (b)] TJ ET", maps);
  EXPECT_EQ(origins_x(scaled), (std::vector<float>{0, 7.5f}));
}

TEST(PdfInterpreter, OperandsGoWithTheirOperator) {
  // The leftover 20 before "xx" must not reach Td.
  const GlyphRecorder r = run_with_font("BT 10 20 xx 30 Td (a) Tj ET");
  ASSERT_EQ(r.chars.size(), 1u);
  EXPECT_FLOAT_EQ(r.chars[0].m[4], 0);
  EXPECT_FLOAT_EQ(r.chars[0].m[5], 0);
  // Delimiters between operands are skipped without losing the operands.
  const GlyphRecorder d = run_with_font("BT 10 ) 20 Td (a) Tj ET");
  EXPECT_FLOAT_EQ(d.chars[0].m[4], 10);
  // An operator glued to a name: BT/F1 is BT and then /F1.
  const GlyphRecorder glued = run_with_font("BT/F1 20 Tf(a)Tj ET");
  ASSERT_EQ(glued.chars.size(), 1u);
  EXPECT_EQ(glued.chars[0].font, "F1");
}

TEST(PdfInterpreter, DamagedOperandsAndContentEnds) {
  struct Case {
    const char* content;
    size_t chars;
  };
  const std::vector<Case> cases = {
      {"BT (abc", 0},                           // string never closed: no operator follows
      {"BT (ab) Tj [(c) (d", 2},                // array never closed
      {"BT (ab) Tj << /A (x) ", 2},             // dictionary never closed ends the content
      {"BT 1 0 0 Tm (a) Tj ET", 1},             // too few numbers: Tm ignored
      {"BT /x /y /z Td (a) Tj ET", 1},
      {"BT 1.2.3 0 Td (a) Tj ET", 1},
      {"BT (a) Tj BI /W 1 /H 1 ID \xFF\x45 EI (b) Tj ET", 2},
      {"BT (a) Tj BI /W 1 ID \x01\x02 EI", 1},  // inline image data to the end
      {"BT (a) Tj BI /W 1 ID xx", 1},           // content ends inside the image
      {"BT <41 42> Tj <4> Tj ET", 3},
      {"BT (a) Tj }{ ) (b) Tj ET", 2},
      {"BT % comment (x) Tj\n(a) Tj ET", 1},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_with_font(c.content);
    EXPECT_EQ(r.chars.size(), c.chars) << c.content;
  }
}

TEST(PdfInterpreter, MarkedContentWithoutActualTextIsTransparent) {
  StandInMaps maps;
  maps.set_unicode("F", {{'a', {'a'}}, {'b', {'b'}}, {'c', {'c'}}, {'d', {'d'}}, {'e', {'e'}}});
  const GlyphRecorder r = run_content(
      "BT /F 9 Tf /Span << /Lang (en) >> BDC (ab) Tj EMC /P /MC0 BDC (c) Tj EMC /X BMC (d) Tj EMC "
      "/Y MP /Z << >> DP EMC EMC (e) Tj ET",
      maps);
  EXPECT_EQ(r.text(), "abcde");
  for (const auto& c : r.chars) EXPECT_TRUE(c.starts);
}

TEST(PdfInterpreter, ActualTextReplacesGlyphText) {
  StandInMaps maps;
  maps.set_unicode("F", {{'f', {'f'}}, {'i', {'i'}}, {'L', {'f', 'i'}}, {'a', {'a'}},
                         {'b', {'b'}}, {'c', {'c'}}, {'x', {'x'}}, {'y', {'y'}}});
  struct Case {
    const char* content;
    const char* text;
  };
  const std::vector<Case> cases = {
      // Prefix, middle and leftover text across two strings.
      {"/Span << /ActualText (abc) >> BDC (ax) Tj (c) Tj EMC", "abc"},
      // A ligature glyph: f now, i at the end of the span.
      {"/Span << /ActualText (fi) >> BDC (L) Tj EMC", "fi"},
      // More glyphs than text: the extra glyph keeps its own value as a continuation.
      {"/Span << /ActualText (a) >> BDC (xy) Tj EMC", "ay"},
      // A suffix keeps its glyph; the middle text before it is emitted at its end.
      {"/Span << /ActualText (abyc) >> BDC (axc) Tj EMC", "abyc"},
      // Text with no glyphs at all comes out at the EMC.
      {"/Span << /ActualText (abc) >> BDC EMC", "abc"},
      {"/Span << /ActualText (abc) >> BDC", "abc"},
      // A marked-content point emits its text at once.
      {"/Span << /ActualText (xy) >> DP (a) Tj", "xya"},
      // A later BDC first flushes what an earlier one left.
      {"/Span << /ActualText (ab) >> BDC /Span << /ActualText (c) >> BDC (x) Tj EMC EMC", "abc"},
      {"/Span << /ActualText <FEFF00410042> >> BDC (xy) Tj EMC", "AB"},
      // Sequences without text inside one with text: the outer text is still taken, unless a
      // BDC flushes it first.
      {"/Span << /ActualText (ab) >> BDC /X BMC /Y BMC (x) Tj EMC EMC EMC", "ab"},
      {"/Span << /ActualText (ab) >> BDC /X BMC /Y << >> BDC (x) Tj EMC EMC EMC", "abx"},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(std::string("BT /F 10 Tf ") + c.content + " ET", maps);
    EXPECT_EQ(r.text(), c.text) << c.content;
  }
}

TEST(PdfInterpreter, ActualTextCallArguments) {
  StandInMaps maps;
  maps.set_unicode("F", {{'L', {'f', 'i'}}, {'a', {'a'}}, {'x', {'x'}}, {'y', {'y'}}});
  maps.set_widths("F", {{-1, 0.5f}});
  const GlyphRecorder lig = run_content(
      "BT /F 10 Tf /Span << /ActualText (fi) >> BDC (L) Tj EMC ET", maps);
  ASSERT_EQ(lig.chars.size(), 2u);
  EXPECT_TRUE(lig.chars[0].starts);
  EXPECT_FLOAT_EQ(lig.chars[0].advance, 0.5f);
  // The flushed i sits at the pen after the ligature, with no advance of its own.
  EXPECT_TRUE(lig.chars[1].starts);
  EXPECT_FLOAT_EQ(lig.chars[1].advance, 0);
  EXPECT_FLOAT_EQ(lig.chars[1].m[4], 5);
  const GlyphRecorder extra =
      run_content("BT /F 10 Tf /Span << /ActualText (a) >> BDC (ay) Tj EMC ET", maps);
  ASSERT_EQ(extra.chars.size(), 2u);
  EXPECT_FALSE(extra.chars[1].starts);
  EXPECT_FLOAT_EQ(extra.chars[1].advance, 0.5f);
  // Without /ActualText a ligature's second value follows its first.
  const GlyphRecorder plain = run_content("BT /F 10 Tf (L) Tj ET", maps);
  ASSERT_EQ(plain.chars.size(), 2u);
  EXPECT_TRUE(plain.chars[0].starts);
  EXPECT_FALSE(plain.chars[1].starts);
  EXPECT_FLOAT_EQ(plain.chars[1].advance, 0);
  EXPECT_FLOAT_EQ(plain.chars[1].m[4], 0);
}

TEST(PdfInterpreter, FormsRunWithTheirOwnResourcesAndMatrix) {
  StandInMaps page;
  page.set_unicode("F1", {{'a', {'P'}}});
  StandInMaps inner = page;
  inner.set_unicode("F1", {{'a', {'I'}}});
  auto nested = std::make_shared<PageFormXObjectMap>();
  (*nested)["Inner"] = korvane_test::make_form("BT /F1 10 Tf (a) Tj ET", inner);
  (*nested)["Inner"].matrix[4] = 5;
  auto forms = std::make_shared<PageFormXObjectMap>();
  KorFormXObject outer = korvane_test::make_form(
      "BT /F1 10 Tf (a) Tj ET 1 0 0 rg /Inner Do", page, nested);
  outer.matrix[0] = outer.matrix[3] = 2;
  outer.matrix[4] = 100;
  (*forms)["Outer"] = outer;
  page.forms = forms;
  const GlyphRecorder r = run_content(
      "q 1 0 0 1 0 50 cm 0 0 1 rg /Outer Do Q BT /F1 10 Tf (a) Tj ET /Missing Do 3 Do", page);
  ASSERT_EQ(r.chars.size(), 3u);
  EXPECT_EQ(r.text(), "PIP");
  // Outer: its matrix times the page's ctm; the fill colour is inherited.
  EXPECT_FLOAT_EQ(r.chars[0].m[4], 100);
  EXPECT_FLOAT_EQ(r.chars[0].m[5], 50);
  EXPECT_FLOAT_EQ(r.chars[0].m[0], 20);
  EXPECT_EQ(r.chars[0].color, 0x0000FFu);
  // Inner: its own matrix, then the outer form's; colour set inside the outer form.
  EXPECT_FLOAT_EQ(r.chars[1].m[4], 110);
  EXPECT_EQ(r.chars[1].color, 0xFF0000u);
  // Nothing the forms changed comes back to the page.
  EXPECT_FLOAT_EQ(r.chars[2].m[4], 0);
  EXPECT_EQ(r.chars[2].color, 0u);
}

TEST(PdfInterpreter, FormsKeepTheFontAndClipOfWhatDrawsThem) {
  StandInMaps maps;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["X"] = korvane_test::make_form("(a) Tj BT 1 0 0 1 150 50 Tm (b) Tj ET", maps);
  maps.forms = forms;
  const Rect page{0, 0, 600, 800};
  RunOptions options;
  options.page_clip = &page;
  // The form's text before its own BT starts at the form's origin; the clip of the page
  // content applies.
  const GlyphRecorder clipped = run_with_font("BT 0 0 100 100 re W n /X Do ET", maps, options);
  ASSERT_EQ(clipped.chars.size(), 1u);
  EXPECT_EQ(clipped.chars[0].m[4], 0);
  // The font chosen where the form is drawn is its font until it chooses one.
  const GlyphRecorder r = run_content("BT /F9 30 Tf 300 300 Td /X Do ET", maps, options);
  ASSERT_EQ(r.chars.size(), 2u);
  EXPECT_EQ(r.chars[0].m[4], 0);
  for (const auto& ch : r.chars) {
    EXPECT_EQ(ch.font, "F9");
    EXPECT_FLOAT_EQ(ch.size, 30);
  }
  EXPECT_TRUE(run_content("/X Do", maps, options).chars.empty());
}

// A reader has nothing to draw a string with before a font is chosen: no glyph, and the pen
// stays where it was.
TEST(PdfInterpreter, TextBeforeAnyFontShowsNothing) {
  struct Case {
    const char* content;
    std::string text;
    std::vector<float> x;
  };
  const std::vector<Case> cases = {
      {"BT (abc) Tj [(a) -1000 (b)] TJ 10 TL (a) ' 1 2 (b) \" ET", "", {}},
      {"BT (ab) Tj /F1 12 Tf (c) Tj ET", "c", {0}},
      {"BT q /F1 12 Tf Q (a) Tj ET", "", {}},
      // A font the resources lack still shows its bytes.
      {"BT /Missing 10 Tf (a) Tj ET", "a", {0}},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(c.content);
    EXPECT_EQ(r.text(), c.text) << c.content;
    EXPECT_EQ(origins_x(r), c.x) << c.content;
  }
}

TEST(PdfInterpreter, SelfDrawingFormStopsAtDepth32) {
  StandInMaps maps;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["X"] = korvane_test::make_form("BT (a) Tj ET /X Do", maps, forms);
  maps.forms = forms;
  const GlyphRecorder r = run_with_font("/X Do", maps);
  EXPECT_EQ(r.chars.size(), 32u);
  RunOptions deep;
  deep.depth = 30;
  EXPECT_EQ(run_with_font("/X Do", maps, deep).chars.size(), 2u);
  deep.depth = 33;
  EXPECT_TRUE(run_with_font("BT (a) Tj ET", maps, deep).chars.empty());
  forms->clear();  // the form map holds itself
}

TEST(PdfInterpreter, FormInvocationsAreBudgetedPerPage) {
  // Each level draws the next twice, 32 levels deep: 2^32 calls without a budget.
  StandInMaps maps;
  std::shared_ptr<PageFormXObjectMap> next = std::make_shared<PageFormXObjectMap>();
  (*next)["N"] = korvane_test::make_form("BT (a) Tj ET", maps);
  for (int level = 0; level < 31; ++level) {
    auto map = std::make_shared<PageFormXObjectMap>();
    (*map)["N"] = korvane_test::make_form("/N Do /N Do", maps, next);
    next = map;
  }
  maps.forms = next;
  const GlyphRecorder r = run_with_font("/N Do", maps);
  EXPECT_GT(r.chars.size(), 0u);
  EXPECT_LE(r.chars.size(), KorExtract::limits::kMaxFormInvocationsPerPage);

  // An ordinary page drawing one form many times is unaffected.
  StandInMaps simple;
  auto one = std::make_shared<PageFormXObjectMap>();
  (*one)["X"] = korvane_test::make_form("BT (a) Tj ET", simple);
  simple.forms = one;
  EXPECT_EQ(run_with_font(repeat("/X Do ", 5000), simple).chars.size(), 5000u);
}

TEST(PdfInterpreter, FormContentIsBudgetedPerPage) {
  StandInMaps maps;
  auto forms = std::make_shared<PageFormXObjectMap>();
  const std::string big = std::string(size_t(4) << 20, ' ') + "BT (a) Tj ET";
  (*forms)["X"] = korvane_test::make_form(big, maps);
  maps.forms = forms;
  const size_t fits = KorExtract::limits::kMaxFormContentBytesPerPage / big.size();
  const GlyphRecorder r = run_with_font(repeat("/X Do ", fits + 10), maps);
  EXPECT_EQ(r.chars.size(), fits);
}

TEST(PdfInterpreter, GrowingStacksAreBounded) {
  // Saved states past the limit are ignored together with their Q.
  const size_t n = KorExtract::limits::kMaxSavedStates + 500;
  const GlyphRecorder saved = run_with_font(repeat("q ", n) + "1 0 0 rg BT (a) Tj ET " +
                                          repeat("Q ", n) + "BT (b) Tj ET");
  ASSERT_EQ(saved.chars.size(), 2u);
  EXPECT_EQ(saved.chars[0].color, 0xFF0000u);
  EXPECT_EQ(saved.chars[1].color, 0u);

  // Operands pile up without an operator; the last ones still reach it.
  const GlyphRecorder ops = run_with_font("BT " + repeat("1 ", 200000) + "(a) Tj ET");
  EXPECT_EQ(ops.chars.size(), 1u);

  // Marked content past the limit nests without entries; the innermost text still shows.
  const size_t m = KorExtract::limits::kMaxMarkedContentDepth + 500;
  const GlyphRecorder marked = run_with_font(
      "BT " + repeat("/S << /ActualText (x) >> BDC ", m) + repeat("EMC ", m) + "(a) Tj ET");
  EXPECT_EQ(marked.text(), std::string(KorExtract::limits::kMaxMarkedContentDepth, 'x') + "a");
}

TEST(PdfInterpreter, CharactersAreBudgetedPerPage) {
  StandInMaps maps;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["X"] = korvane_test::make_form("BT (" + std::string(4000, 'a') + ") Tj ET", maps);
  maps.forms = forms;
  RunOptions count_only;
  count_only.keep_chars = false;
  const GlyphRecorder r = run_with_font(repeat("/X Do ", 1000), maps, count_only);
  EXPECT_EQ(r.count, KorExtract::limits::kMaxCharsPerPage);
}

// Heap bytes live when the content reaches its first BT, over those before the run.
size_t heap_at_first_text_object(const std::string& content) {
  struct Probe : GlyphRecorder {
    void hint_new_text_obj() override {
      if (at_bt == 0) at_bt = korvane_test::live_heap_bytes();
    }
    size_t at_bt = 0;
  } probe;
  const StandInMaps maps;
  const std::vector<uint8_t> bytes(content.begin(), content.end());
  const size_t before = korvane_test::live_heap_bytes();
  KorExtract::KorPdfInterpreter::run_to_sink(bytes, probe, maps.inputs(maps.forms.get()));
  return korvane_test::heap_growth(before, probe.at_bt);
}

// The buffers that string and array operands leave for the next ones stay few, however many
// operands a page has: hex strings never take one back.
TEST(PdfInterpreter, SpareOperandBuffersStayFew) {
  for (const std::string op : {"<41> x ", "(A) x ", "[(A) <42>] x "}) {
    const size_t small = heap_at_first_text_object(repeat(op, 1000) + "BT");
    const size_t large = heap_at_first_text_object(repeat(op, 200000) + "BT");
    EXPECT_LT(large, small + (size_t(1) << 20)) << op;
  }
}

}  // namespace
