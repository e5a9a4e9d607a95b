#include "redact/glyph_hit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::KorRedactTextState;
using korvane::KorRedactZone;
using korvane::TjSegment;

// Font maps for one font "F1" and a readable picture of segments: "<4142> -600 <43>".
struct Fonts {
  KorExtract::PageFontWidthMaps widths;
  KorExtract::PageFontCodeBytesMap code_bytes;
  KorExtract::PageFontCodespaceMap codespaces;
  KorExtract::PageFontVerticalMetricsMap vmetrics;

  explicit Fonts(KorExtract::FontWidthMap w = {}, int bytes = 0,
                 std::vector<KorExtract::KorCodeSpaceRange> ranges = {}) {
    if (!w.empty()) widths["F1"] = std::make_shared<const KorExtract::FontWidthMap>(std::move(w));
    if (bytes > 0) code_bytes["F1"] = bytes;
    if (!ranges.empty()) {
      codespaces["F1"] = std::make_shared<const KorExtract::CodespaceList>(std::move(ranges));
    }
  }

  std::string run(const std::string& s, KorRedactTextState& st,
                  const std::vector<KorRedactZone>& zones,
                  const korvane::RedactMatrix& ctm = korvane::kRedactIdentity) const {
    const auto segs = korvane::compute_tj_segments(reinterpret_cast<const uint8_t*>(s.data()),
                                                   s.size(), st, ctm, zones, widths, code_bytes,
                                                   codespaces, vmetrics);
    std::string out;
    for (const TjSegment& seg : segs) {
      if (!out.empty()) out += ' ';
      if (seg.is_adjustment) {
        out += std::to_string(std::lround(seg.adjustment));
      } else {
        static const char* d = "0123456789ABCDEF";
        out += '<';
        for (uint8_t b : seg.bytes) (out += d[b >> 4]) += d[b & 15];
        out += '>';
      }
    }
    return out;
  }
};

KorRedactTextState state(float size, float tc = 0, float tw = 0) {
  KorRedactTextState st;
  st.font_name = "F1";
  st.font_size = size;
  st.char_spacing = tc;
  st.word_spacing = tw;
  return st;
}

TEST(GlyphHitTest, SegmentsAndAdjustments) {
  const Fonts fonts({{65, 0.5f}, {66, 0.5f}, {67, 0.5f}, {32, 0.25f}});
  const KorRedactZone none{1000, 1000, 1001, 1001};
  // Size 10, Tc 1: glyphs at x 0, 6, 12 (5 wide), boxes from y -2 to 8.
  const KorRedactZone middle{7, 0, 10, 5};
  const struct {
    const char* name;
    KorRedactTextState st;
    std::string text;
    KorRedactZone zone;
    std::string expected;
    float end_x;
  } cases[] = {
      {"nothing hit", state(10, 1), "ABC", none, "<414243>", 18},
      {"middle removed", state(10, 1), "ABC", middle, "<41> -600 <43>", 18},
      {"all removed", state(10, 1), "ABC", {-100, -100, 100, 100}, "-1800", 18},
      {"leading removal comes first", state(10, 1), "ABC", {0, 0, 4, 4}, "-600 <4243>", 18},
      // Word spacing joins the advance of a removed one-byte space.
      {"space with word spacing", state(10, 0, 3), "A B", {5.5f, 0, 7, 4}, "<41> -550 <42>", 15.5f},
      // A negative size: the spacing still divides by the signed size, so kept glyphs stay.
      {"negative size", state(-10, 1), "ABC", {-8, -4, -5, 0}, "<41> -400 <43>", -12},
  };
  for (const auto& c : cases) {
    KorRedactTextState st = c.st;
    EXPECT_EQ(fonts.run(c.text, st, {c.zone}), c.expected) << c.name;
    EXPECT_FLOAT_EQ(st.text_matrix[4], c.end_x) << c.name;
    EXPECT_FLOAT_EQ(st.text_matrix[5], 0) << c.name;
  }
}

// The pen over removed glyphs moves exactly as the glyphs would have moved it, so every kept
// glyph starts where it was painted: replay the segments as a TJ would.
TEST(GlyphHitTest, AdjustmentsKeepKeptGlyphsInPlace) {
  const Fonts fonts({{65, 0.6f}, {66, 0.6f}, {67, 0.6f}, {68, 0.6f}});
  for (float size : {12.0f, -12.0f, 0.5f, -0.5f}) {
    KorRedactTextState st = state(size, 0.7f);
    st.horizontal_scale = 80;
    const std::string text = "ABCD";
    // Origins and box centres of the glyphs, each shown alone.
    KorRedactTextState probe = st;
    std::vector<float> origins, centres;
    for (char ch : text) {
      origins.push_back(probe.text_matrix[4]);
      centres.push_back(probe.text_matrix[4] + 0.5f * 0.6f * size * 0.8f);
      fonts.run(std::string(1, ch), probe, {});
    }
    const KorRedactZone zone{std::min(centres[1], centres[2]), 0,
                             std::max(centres[1], centres[2]), 0};
    const std::string segs = fonts.run(text, st, {zone});
    ASSERT_EQ(segs.substr(0, 5), "<41> ") << size;
    ASSERT_EQ(segs.substr(segs.size() - 5), " <44>") << size;
    const float n = std::stof(segs.substr(5, segs.size() - 10));
    // Replay: A, then the number moves the pen by -n/1000 * size * scale.
    const float after_a = (0.6f * size + 0.7f) * 0.8f;
    const float d_origin = after_a + -n / 1000.0f * size * 0.8f;
    EXPECT_NEAR(d_origin, origins[3], 2e-3 * std::fabs(size)) << size;
    EXPECT_FLOAT_EQ(st.text_matrix[4], probe.text_matrix[4]) << size;
  }
}

TEST(GlyphHitTest, CodesWidthsAndSpacing) {
  const KorRedactZone all{-1000, -1000, 1000, 1000};
  // Word spacing goes to the one-byte code 32 alone: a two-byte 0x0020 is another glyph, and
  // counting it would move the kept text after a removed one.
  {
    const Fonts fonts({{0x20, 0.25f}, {0x41, 0.5f}}, 2);
    KorRedactTextState st = state(10, 0, 4);
    EXPECT_EQ(fonts.run(std::string("\0A\0 ", 4), st, {all}), "-750");
    EXPECT_FLOAT_EQ(st.text_matrix[4], 7.5f);
    const Fonts mixed({{0x20, 0.25f}, {0x41, 0.5f}}, 1, {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}});
    st = state(10, 0, 4);
    EXPECT_EQ(mixed.run("A ", st, {all}), "-1150");
    EXPECT_FLOAT_EQ(st.text_matrix[4], 11.5f);
  }
  // The same in vertical writing, down the column.
  {
    Fonts fonts({{-1, 1.0f}}, 2);
    KorExtract::KorFontVerticalMetrics vertical;
    vertical.wmode = 1;
    fonts.vmetrics["F1"] = vertical;
    KorRedactTextState st = state(10, 0, 4);
    EXPECT_EQ(fonts.run(std::string("\0A\0 ", 4), st, {all}), "2000");
    EXPECT_FLOAT_EQ(st.text_matrix[5], -20);
  }
  // Mixed codespace ranges: 41 81 40 is the codes 0x41 and 0x8140.
  {
    const Fonts fonts({{0x41, 0.5f}, {0x8140, 1.0f}}, 1,
                      {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}});
    KorRedactTextState st = state(10);
    EXPECT_EQ(fonts.run("\x41\x81\x40", st, {{6, 0, 14, 4}}), "<41> -1000");
    EXPECT_FLOAT_EQ(st.text_matrix[4], 15);
  }
  // Default width (key -1), then 0.5 for a font without one or without a width map.
  {
    const Fonts with_default({{-1, 0.75f}});
    KorRedactTextState st = state(10);
    with_default.run("Z", st, {});
    EXPECT_FLOAT_EQ(st.text_matrix[4], 7.5f);
    const Fonts no_map;
    st = state(10);
    no_map.run("Z", st, {});
    EXPECT_FLOAT_EQ(st.text_matrix[4], 5);
  }
  // An empty string does nothing.
  {
    const Fonts fonts;
    KorRedactTextState st = state(10);
    EXPECT_EQ(fonts.run("", st, {all}), "");
    EXPECT_FLOAT_EQ(st.text_matrix[4], 0);
  }
}

// A zone must reach past a tenth of the glyph box on each side; touching the shrunk box counts.
TEST(GlyphHitTest, ShrunkBoxIsInclusive) {
  const Fonts fonts({{65, 0.5f}});
  // Size 10: box x 0..5, y -2..8; shrunk x 0.5..4.5, y -1..7.
  const struct {
    KorRedactZone zone;
    bool removed;
  } cases[] = {
      {{-10, 0, 0.49f, 5}, false}, {{-10, 0, 0.5f, 5}, true},  {{4.5f, 0, 10, 5}, true},
      {{4.51f, 0, 10, 5}, false},  {{1, 7, 2, 20}, true},       {{1, 7.01f, 2, 20}, false},
      {{1, -10, 2, -1}, true},     {{3, 0, 2, 5}, false},  // x0 > x1 meets nothing
  };
  for (const auto& c : cases) {
    KorRedactTextState st = state(10);
    EXPECT_EQ(fonts.run("A", st, {c.zone}), c.removed ? "-500" : "<41>")
        << c.zone.x0 << " " << c.zone.y0 << " " << c.zone.x1 << " " << c.zone.y1;
  }
}

// Rise, the text matrix and the CTM all place the box.
TEST(GlyphHitTest, BoxFollowsMatrices) {
  const Fonts fonts({{65, 0.5f}});
  KorRedactTextState st = state(10);
  st.rise = 100;
  EXPECT_EQ(fonts.run("A", st, {{1, 99, 4, 105}}), "-500");
  st = state(10);
  st.text_matrix = {0, 1, -1, 0, 300, 400};  // rotated a quarter turn
  EXPECT_EQ(fonts.run("A", st, {{293, 401, 301, 404}}), "-500");
  EXPECT_FLOAT_EQ(st.text_matrix[5], 405);
  st = state(10);
  EXPECT_EQ(fonts.run("A", st, {{21, 1, 29, 3}}, {2, 0, 0, 0.5f, 20, 0}), "-500");
}

TEST(GlyphHitTest, MatrixHelpers) {
  korvane::RedactMatrix out;
  korvane::concat_matrix({2, 0, 0, 3, 10, 20}, {1, 0, 0, 1, 5, 6}, out);
  EXPECT_EQ(out, (korvane::RedactMatrix{2, 0, 0, 3, 15, 26}));
  korvane::concat_matrix({0, 1, -1, 0, 0, 0}, {2, 0, 0, 2, 1, 1}, out);
  EXPECT_EQ(out, (korvane::RedactMatrix{0, 2, -2, 0, 1, 1}));
  KorRedactTextState st;
  st.line_matrix = {2, 0, 0, 2, 10, 10};
  st.text_matrix = {9, 9, 9, 9, 9, 9};
  korvane::translate_line_matrix(st, 3, 4);
  EXPECT_EQ(st.line_matrix, (korvane::RedactMatrix{2, 0, 0, 2, 16, 18}));
  EXPECT_EQ(st.text_matrix, st.line_matrix);
  const auto box = korvane::transform_rect_bbox({0, 1, -1, 0, 0, 0}, 1, 2, 3, 5);
  EXPECT_EQ(box, (std::array<float, 4>{-5, 1, -2, 3}));
}

// A repeated glyph goes when a zone meets any repetition of it. The core box is (10, 10) to
// (20, 20); the cell repeats every 100 along x and every 50 along y unless a case says other.
TEST(GlyphHitTest, RepeatedGlyphs) {
  const KorExtract::Rect core{10, 10, 20, 20};
  const korvane::RedactMatrix identity = korvane::kRedactIdentity;
  const korvane::RedactMatrix quarter{0, 1, -1, 0, 0, 0};  // page to cell of a quarter turn
  const struct {
    const char* name;
    KorRedactZone zone;
    korvane::RedactMatrix to_cell;
    double xstep, ystep;
    bool dense;
    bool taken;
  } cases[] = {
      {"the first repetition", {12, 12, 14, 14}, identity, 100, 50, false, true},
      {"a far repetition", {312, 262, 314, 264}, identity, 100, 50, false, true},
      {"a repetition to the left and below", {-188, -88, -186, -86}, identity, 100, 50, false,
       true},
      {"between repetitions", {40, 12, 90, 14}, identity, 100, 50, false, false},
      {"touching the next repetition's core", {60, 12, 110, 14}, identity, 100, 50, false, true},
      {"short of it", {60, 12, 109.5f, 14}, identity, 100, 50, false, false},
      {"no repetition along x", {312, 12, 314, 14}, identity, 0, 50, false, false},
      {"none along x, one along y", {12, 262, 14, 264}, identity, 0, 50, false, true},
      // Cell x runs down the page: a repetition 100 along the cell's x lies 100 lower.
      {"a quarter turn", {12, -88, 14, -86}, quarter, 100, 50, false, true},
      {"a quarter turn, along the page's x", {112, 12, 114, 14}, quarter, 100, 200, false, false},
      {"dense", {5000, 5000, 5001, 5001}, identity, 100, 50, true, true},
      {"dense, an empty zone", {14, 14, 12, 12}, identity, 100, 50, true, false},
      {"a zone beyond single precision", {-1e30f, -1e30f, 1e30f, 1e30f}, identity, 100, 50,
       false, true},
  };
  for (const auto& c : cases) {
    korvane::KorRedactArea area;
    area.zones = {c.zone};
    area.repeats = true;
    area.to_cell = c.to_cell;
    area.xstep = c.xstep;
    area.ystep = c.ystep;
    area.dense = c.dense;
    EXPECT_EQ(korvane::area_takes_glyph(area, core), c.taken) << c.name;
  }
  // Without repetitions only the glyph itself counts.
  korvane::KorRedactArea single;
  single.zones = {{312, 262, 314, 264}};
  EXPECT_FALSE(korvane::area_takes_glyph(single, core));
  single.zones = {{12, 12, 14, 14}};
  EXPECT_TRUE(korvane::area_takes_glyph(single, core));
}

}  // namespace
