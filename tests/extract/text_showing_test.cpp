#include "extract/text_showing.h"

#include <gtest/gtest.h>
#include <mupdf/fitz.h>
#include <mupdf/ucdn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "extract/content_operand.h"
#include "support/glyph_recorder.h"

namespace {

using KorExtract::ContentOperand;
using KorExtract::Rect;
using korvane_test::GlyphRecorder;
using korvane_test::run_content;
using korvane_test::RunOptions;
using korvane_test::StandInMaps;

TEST(TextShowing, PenAdvanceWithCharacterAndWordSpacing) {
  StandInMaps maps;
  const KorExtract::FontWidthMap widths{{0x20, 0.25f}, {-1, 0.5f}};
  maps.set_widths("One", widths);
  maps.set_widths("Two", widths);
  maps.code_bytes["Two"] = 2;
  maps.set_widths("Three", widths);
  maps.code_bytes["Three"] = 3;
  // A composite font whose codespace makes 0x20 a one-byte code beside two-byte ones.
  maps.set_widths("Mixed", widths);
  maps.set_codespaces("Mixed", {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}});
  struct Case {
    const char* content;
    float second_x;
  };
  const std::vector<Case> cases = {
      {"/One 10 Tf 2 Tc 5 Tw ( A) Tj", 0.25f * 10 + 2 + 5},
      {"/One 10 Tf 2 Tc 5 Tw (BA) Tj", 0.5f * 10 + 2},
      // Only the one-byte code 32 takes word spacing; a two-byte 0x0020 is another glyph.
      {"/Two 10 Tf 2 Tc 5 Tw <00200041> Tj", 0.25f * 10 + 2},
      {"/Mixed 10 Tf 2 Tc 5 Tw <2041> Tj", 0.25f * 10 + 2 + 5},
      {"/Two 10 Tf 2 Tc 5 Tw <20000041> Tj", 0.5f * 10 + 2},
      {"/Three 10 Tf 2 Tc 5 Tw <000020000041> Tj", 0.25f * 10 + 2},  // three bytes: no Tw
      {"/One 10 Tf 2 Tc 5 Tw 50 Tz ( A) Tj", (0.25f * 10 + 2 + 5) * 0.5f},
      // Without widths a space is 0.33 em and every other code 0.55 em.
      {"/None 10 Tf 5 Tw ( A) Tj", 0.33f * 10 + 5},
      {"/None 10 Tf (BA) Tj", 0.55f * 10},
      // The quotation-mark operator sets both spacings before it shows.
      {"/One 10 Tf 0 0 Td 5 2 ( A) \"", 0.25f * 10 + 2 + 5},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(std::string("BT ") + c.content + " ET", maps);
    ASSERT_EQ(r.chars.size(), 2u) << c.content;
    EXPECT_FLOAT_EQ(r.chars[1].m[4] - r.chars[0].m[4], c.second_x) << c.content;
  }
}

// In vertical writing the same rule moves the pen down the column.
TEST(TextShowing, VerticalPenAdvanceWithWordSpacing) {
  StandInMaps maps;
  const KorExtract::FontWidthMap widths{{-1, 1.0f}};
  KorExtract::KorFontVerticalMetrics vertical;
  vertical.wmode = 1;
  for (const char* font : {"Two", "Mixed"}) {
    maps.set_widths(font, widths);
    maps.vmetrics[font] = vertical;
  }
  maps.code_bytes["Two"] = 2;
  maps.set_codespaces("Mixed", {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}});
  struct Case {
    const char* content;
    float second_y;
  };
  const std::vector<Case> cases = {
      {"/Two 10 Tf 2 Tc 5 Tw <00200041> Tj", -10 + 2},
      {"/Mixed 10 Tf 2 Tc 5 Tw <2041> Tj", -10 + 2 + 5},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(std::string("BT ") + c.content + " ET", maps);
    ASSERT_EQ(r.chars.size(), 2u) << c.content;
    EXPECT_FLOAT_EQ(r.chars[1].m[5] - r.chars[0].m[5], c.second_y) << c.content;
  }
}

TEST(TextShowing, GlyphWidths) {
  StandInMaps maps;
  maps.set_widths("W", {{65, 0.6f}, {-1, 0.4f}});
  maps.set_widths("NoDefault", {{65, 0.6f}});
  struct Case {
    const char* font;
    const char* string;
    float advance;
  };
  const std::vector<Case> cases = {
      {"W", "A", 0.6f},  {"W", "B", 0.4f},           {"W", " ", 0.4f},
      {"NoDefault", "A", 0.6f}, {"NoDefault", "B", 0.55f}, {"NoDefault", " ", 0.33f},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r =
        run_content(std::string("BT /") + c.font + " 10 Tf (" + c.string + ") Tj ET", maps);
    ASSERT_EQ(r.chars.size(), 1u);
    EXPECT_FLOAT_EQ(r.chars[0].advance, c.advance) << c.font << " " << c.string;
  }
}

TEST(TextShowing, UnicodeCleanUp) {
  struct Case {
    std::vector<int> mapped;
    std::vector<int> shown;
  };
  const std::vector<Case> cases = {
      {{0x09}, {0x20}},
      {{0x0D, 0x41}, {0x20, 0x41}},
      {{0x41, 0x07}, {0xFFFD}},
      {{0x1F, 0x41}, {0xFFFD}},
      {{0x00}, {0xFFFD}},
      {{-5}, {0xFFFD}},
      {{0x92}, {0x2019}},
      {{0x80}, {0x20AC}},
      {{0x81}, {0x81}},
      {{0x9D}, {0x9D}},
      {{0xD800}, {0xFFFD}},
      {{0x41, 0xDC00, 0x42}, {0x41, 0x42}},
      {{0x110000}, {0xFFFD}},
      {{}, {}},  // an empty entry: the code shows no character
      {{0x66, 0x66, 0x69}, {0x66, 0x66, 0x69}},
      // Single values at the edges of the ranges that change or drop them.
      {{0x1F}, {0xFFFD}},
      {{0x20}, {0x20}},
      {{0x7F}, {0x7F}},
      {{0x9F}, {0x178}},
      {{0xA0}, {0xA0}},
      {{0xD7FF}, {0xD7FF}},
      {{0xDFFF}, {0xFFFD}},
      {{0xE000}, {0xE000}},
      {{0x10FFFF}, {0x10FFFF}},
  };
  for (const Case& c : cases) {
    StandInMaps maps;
    maps.set_unicode("F", {{'x', c.mapped}});
    const GlyphRecorder r = run_content("BT /F 10 Tf (x) Tj ET", maps);
    EXPECT_EQ(r.code_points(), c.shown) << (c.mapped.empty() ? -1 : c.mapped[0]);
  }
}

TEST(TextShowing, RenderingMatrix) {
  struct Case {
    const char* content;
    std::vector<float> m;
  };
  const std::vector<Case> cases = {
      {"BT /F 10 Tf (a) Tj ET", {10, 0, 0, 10, 0, 0}},
      {"2 0 0 2 0 0 cm BT /F 10 Tf 50 Tz 3 Ts 1 0 0 1 100 200 Tm (a) Tj ET",
       {10, 0, 0, 20, 200, 406}},
      {"BT /F 10 Tf 3 Ts 0 1 -1 0 100 200 Tm (a) Tj ET", {0, 10, -10, 0, 97, 200}},
      {"1 0 0 1 5 7 cm BT /F 10 Tf -2 Ts (a) Tj ET", {10, 0, 0, 10, 5, 5}},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(c.content);
    ASSERT_EQ(r.chars.size(), 1u) << c.content;
    EXPECT_EQ(std::vector<float>(r.chars[0].m, r.chars[0].m + 6), c.m) << c.content;
  }
}

TEST(TextShowing, ClipTestAtTheEdge) {
  StandInMaps maps;
  maps.set_widths("F", {{-1, 0.5f}});
  const Rect clip{100, 0, 200, 100};
  RunOptions options;
  options.clip = &clip;
  struct Case {
    const char* content;
    size_t shown;
  };
  // Size 10, width 0.5, ascent 0.8, descent -0.2: the box is 5 wide and 10 high, the clip
  // must reach past its outer tenth (0.5 and 1).
  const std::vector<Case> cases = {
      {"/F 10 Tf 1 0 0 1 95.5 50 Tm (a) Tj", 1},    // reaches the tenth past clip.x0
      {"/F 10 Tf 1 0 0 1 95.4 50 Tm (a) Tj", 0},
      {"/F 10 Tf 1 0 0 1 199.5 50 Tm (a) Tj", 1},   // the same before clip.x1
      {"/F 10 Tf 1 0 0 1 199.6 50 Tm (a) Tj", 0},
      {"/F 10 Tf 1 0 0 1 150 100 Tm (a) Tj", 0},    // baseline on clip.y1
      {"/F 10 Tf 1 0 0 1 150 99.9 Tm (a) Tj", 1},
      {"/F 10 Tf 1 0 0 1 150 -7 Tm (a) Tj", 1},     // a tenth below the ascent on clip.y0
      {"/F 10 Tf 1 0 0 1 150 -7.1 Tm (a) Tj", 0},
      {"/F 0 Tf 1 0 0 1 500 500 Tm (a) Tj", 1},     // zero size: never clipped
      // Clipped glyphs still move the pen: b lands inside.
      {"/F 10 Tf 1 0 0 1 92 50 Tm (ab) Tj", 1},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(std::string("BT ") + c.content + " ET", maps, options);
    EXPECT_EQ(r.chars.size(), c.shown) << c.content;
  }
}

// A glyph is on the page when the page takes it as a redaction zone would and its box from
// the baseline up reaches in, whichever way its matrix turns it. Font of 64 pt, ascent 0.75
// and descent -0.25: the box is 64 high (a tenth 6.4), 48 of it above the baseline.
TEST(TextShowing, ClipTestTakesTheBoxAboveTheBaseline) {
  const Rect page{0, 0, 612, 792};
  RunOptions options;
  options.clip = &page;
  struct Case {
    const char* matrix;  // the text matrix
    size_t shown;
  };
  const Case cases[] = {
      {"1 0 0 1 100 795", 0},      // above the top edge, descent reaching in
      {"1 0 0 1 100 792", 0},      // baseline on the top edge
      {"1 0 0 1 100 791", 1},
      {"1 0 0 1 100 -41", 1},      // below the bottom edge, past the tenth of the box
      {"1 0 0 1 100 -42", 0},
      {"1 0 0 -1 100 -3", 0},      // upside down: the ascent hangs below the baseline
      {"1 0 0 -1 100 3", 1},
      {"1 0 0 -1 100 833", 1},
      {"1 0 0 -1 100 834", 0},
      {"0 1 -1 0 2 100", 1},       // a quarter turn: the ascent points towards -x
      {"0 1 -1 0 0 100", 0},
      {"0 1 -1 0 653 100", 1},
      {"0 1 -1 0 654 100", 0},
  };
  auto shown = [&](const char* matrix, float descent) {
    StandInMaps maps;
    maps.set_widths("F", {{-1, 0.7f}});
    maps.vmetrics["F"].ascent = 0.75f;
    maps.vmetrics["F"].descent = descent;
    const std::string content = std::string("BT /F 64 Tf ") + matrix + " Tm (T) Tj ET";
    return run_content(content, maps, options).chars.size();
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.matrix, -0.25f), c.shown) << c.matrix;
  // However deep the font reaches, its descent alone does not bring a glyph onto the page.
  for (const float descent : {-0.02f, -0.9f, -2.5f}) {
    for (const char* matrix : {"1 0 0 1 100 795", "1 0 0 1 100 792", "1 0 0 -1 100 -3"}) {
      EXPECT_EQ(shown(matrix, descent), 0u) << matrix << ", descent " << descent;
    }
  }
}

// The clip test of one glyph as written down: corners of glyph-space boxes through its own
// matrix; the whole box shrunk by a tenth must meet the clip, the box above the baseline must
// not lie wholly outside.
bool reference_clipped(const float m[6], float advance, float ascent, float descent,
                       const Rect& clip) {
  const float s = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  if (!(s > 0)) return false;
  auto box = [&](float bottom) {
    const float gx[4] = {0, advance, 0, advance};
    const float gy[4] = {bottom, bottom, ascent, ascent};
    Rect r{1e30f, 1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 4; ++k) {
      const float x = m[0] * gx[k] + m[2] * gy[k] + m[4];
      const float y = m[1] * gx[k] + m[3] * gy[k] + m[5];
      r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
    }
    return r;
  };
  const Rect whole = box(descent);
  const float dx = (whole.x1 - whole.x0) / 10, dy = (whole.y1 - whole.y0) / 10;
  if (whole.x1 - dx < clip.x0 || whole.y1 - dy < clip.y0 || whole.x0 + dx > clip.x1 ||
      whole.y0 + dy > clip.y1) {
    return true;
  }
  const Rect up = box(0);
  return up.x1 <= clip.x0 || up.y1 <= clip.y0 || up.x0 >= clip.x1 || up.y0 >= clip.y1;
}

// Strings of rotated, skewed and mirrored glyphs around the clip edges: the glyphs shown are
// exactly those the per-glyph test keeps.
TEST(TextShowing, ClipTestMatchesThePerGlyphBoxOnTransformedStrings) {
  StandInMaps maps;
  KorExtract::CodeToUnicodeMap letters;
  for (int c = 'a'; c <= 'h'; ++c) letters[c] = {c};
  maps.set_unicode("F", letters);
  maps.set_widths("F", {{'a', 0.5f}, {'b', 0.25f}, {'c', 0.9f}, {-1, 0.6f}});
  maps.set_unicode("G", letters);
  maps.vmetrics["G"].ascent = 1.1f;
  maps.vmetrics["G"].descent = -0.35f;
  const Rect clip{100, 100, 180, 160};
  RunOptions clipped;
  clipped.clip = &clip;
  uint32_t seed = 12345;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int k = 0; k < 300; ++k) {
    const bool tall = k % 2 == 1;
    const float angle = next(-3.2f, 3.2f), scale = next(0.5f, 2), skew = next(-0.5f, 0.5f);
    char content[256];
    std::snprintf(content, sizeof content,
                  "BT /%s %.2f Tf %.2f Tc %.4f %.4f %.4f %.4f %.2f %.2f Tm (abcdefgh) Tj ET",
                  tall ? "G" : "F", next(4, 20), next(-1, 3), scale * std::cos(angle),
                  scale * std::sin(angle), -scale * std::sin(angle) + skew,
                  scale * std::cos(angle), next(70, 210), next(70, 190));
    const GlyphRecorder all = run_content(content, maps);
    const GlyphRecorder shown = run_content(content, maps, clipped);
    std::vector<int> expected;
    for (const auto& ch : all.chars) {
      if (!reference_clipped(ch.m, ch.advance, ch.ascender, ch.descender, clip)) {
        expected.push_back(ch.unicode);
      }
    }
    ASSERT_EQ(all.chars.size(), 8u) << content;
    EXPECT_EQ(shown.code_points(), expected) << content;
  }
}

TEST(TextShowing, BidiDirectionCarriesOverNeutrals) {
  StandInMaps maps;
  maps.set_unicode("F", {{'h', {0x05D0}}, {'s', {0x20}}, {'a', {'a'}}, {'1', {'1'}},
                         {'n', {0x0661}}, {'p', {'('}}});
  struct Case {
    const char* content;
    std::vector<int> bidi;
  };
  const std::vector<Case> cases = {
      {"(hsa) Tj", {1, 1, 0}},
      {"(sh) Tj", {0, 1}},
      {"(h1p) Tj", {1, 0, 0}},
      {"(anp) Tj", {0, 1, 1}},
      {"(h) Tj (s) Tj", {1, 1}},
      {"(h) Tj ET BT (s) Tj", {1, 0}},
      {"(h) Tj q (a) Tj Q (s) Tj", {1, 0, 1}},
  };
  for (const Case& c : cases) {
    const GlyphRecorder r = run_content(std::string("BT /F 10 Tf ") + c.content + " ET", maps);
    std::vector<int> bidi;
    for (const auto& ch : r.chars) bidi.push_back(ch.bidi);
    EXPECT_EQ(bidi, c.bidi) << c.content;
  }
}

// Every code point, with either carry, gets the value its bidi class gives.
TEST(TextShowing, BidiDirectionFollowsTheClassOfEveryCodePoint) {
  for (int cp = -1; cp <= 0x110000; ++cp) {
    const uint32_t looked_up = cp >= 1 && cp <= 0x10FFFF ? static_cast<uint32_t>(cp) : 0xFFFD;
    const int bidi_class = ucdn_get_bidi_class(looked_up);
    for (int carry_in = 0; carry_in <= 1; ++carry_in) {
      int expected = 0;
      switch (bidi_class) {
        case UCDN_BIDI_CLASS_R: case UCDN_BIDI_CLASS_AL: case UCDN_BIDI_CLASS_AN:
          expected = 1;
          break;
        case UCDN_BIDI_CLASS_CS: case UCDN_BIDI_CLASS_NSM: case UCDN_BIDI_CLASS_BN:
        case UCDN_BIDI_CLASS_B: case UCDN_BIDI_CLASS_S: case UCDN_BIDI_CLASS_WS:
        case UCDN_BIDI_CLASS_ON:
          expected = carry_in;
          break;
        default:
          break;
      }
      int carry = carry_in;
      const int got = KorExtract::bidi_direction(cp, carry);
      if (got != expected || carry != expected) {
        ADD_FAILURE() << "code point " << cp << " carry " << carry_in;
        return;
      }
    }
  }
}

ContentOperand dict_operand(const std::string& raw) {
  ContentOperand op;
  op.kind = 4;
  op.raw = raw;
  return op;
}

TEST(TextShowing, DecodeActualTextStrings) {
  struct Case {
    std::string raw;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"<< /ActualText (abc) >>", {'a', 'b', 'c'}},
      {"<< /ActualText <FEFF> >>", {}},
      {"<< /ActualText <FEFF00> >>", {}},
      {"<< /ActualText <FEFFD83DDE00> >>", {0x1F600}},
      {"<< /ActualText <FFFE4100420000004300> >>", {'A', 'B', 'C'}},
      {"<< /ActualText <FEFF0041004> >>", {'A', 0x40}},
      {"<< /ActualText <FEFFD83D0041> >>", {'A'}},  // a lone high surrogate is dropped
      {"<< /ActualText <FEFF2028> >>", {0x0A}},
      {"<< /ActualText <93> >>", {0x201C}},
      {"<< /ActualText <81> >>", {0x2022}},
      {"<< /ActualText <A0> >>", {0x20}},
      {"<< /ActualText <AD> >>", {0x2D}},
      {"<< /ActualText <410042> >>", {'A', 'B'}},
      {"<< /ActualText () >>", {}},
      {"<< /ActualText /Name >>", {}},
      {"<< /MCID 3 /Lang (en) /ActualText (x) >>", {'x'}},
      // Keys come only at key positions: a string value holding the key text is skipped.
      {"<< /Alt (/ActualText) /ActualText (y) >>", {'y'}},
      {"<< /Nested << /ActualText (n) >> /ActualText (t) >>", {'t'}},
      {"  % comment\n<< /ActualText (c) >>", {'c'}},
      {"/ActualText (x)", {}},
      {"<< 1 2 true /ActualText (z) >>", {'z'}},
  };
  for (const Case& c : cases) {
    const std::vector<ContentOperand> ops{dict_operand(c.raw)};
    EXPECT_EQ(KorExtract::decode_actual_text(ops), c.expected) << c.raw;
  }
}

TEST(TextShowing, DecodeActualTextTakesTheTopmostUsableDictionary) {
  ContentOperand name;
  name.kind = 1;
  name.name = "Span";
  const std::vector<ContentOperand> ops{dict_operand("<< /ActualText (low) >>"), name,
                                        dict_operand("<< /ActualText () >>"),
                                        dict_operand("<< /Lang (en) >>")};
  EXPECT_EQ(KorExtract::decode_actual_text(ops), (std::vector<int>{'l', 'o', 'w'}));
  const std::vector<ContentOperand> top{dict_operand("<< /ActualText (low) >>"),
                                        dict_operand("<< /ActualText (top) >>")};
  EXPECT_EQ(KorExtract::decode_actual_text(top), (std::vector<int>{'t', 'o', 'p'}));
  EXPECT_TRUE(KorExtract::decode_actual_text({name}).empty());
}

TEST(TextShowing, ActualTextSkipsClippedGlyphs) {
  StandInMaps maps;
  maps.set_unicode("F", {{'a', {'a'}}, {'x', {'x'}}, {'y', {'y'}}});
  maps.set_widths("F", {{-1, 0.5f}});
  const Rect clip{0, 0, 100, 100};
  RunOptions options;
  options.clip = &clip;
  // x is outside, y inside: the middle text goes to y alone, the rest waits for the flush.
  const GlyphRecorder r = run_content(
      "BT /F 10 Tf 1 0 0 1 -5 50 Tm /S << /ActualText (AB) >> BDC (xy) Tj EMC ET", maps, options);
  EXPECT_EQ(r.text(), "AB");
  // A flush at a clipped pen position emits nothing.
  const GlyphRecorder gone = run_content(
      "BT /F 10 Tf 1 0 0 1 150 50 Tm /S << /ActualText (AB) >> BDC EMC ET", maps, options);
  EXPECT_TRUE(gone.chars.empty());
}

}  // namespace
