#include "fonts/glyph_shape_recognizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "data/glyph_templates.h"
#include "fonts/freetype_library.h"
#include "support/font_files.h"

namespace KorExtract {
namespace {

using korvane_test::utf8_text;

// Recognises every glyph a shapes fixture lists; "expected" gets the characters drawn. Each
// result is followed by a space, so an unrecognised glyph shows as a doubled space.
std::string recognise_fixture(const std::string& fixture, std::string& expected) {
  korvane_test::FixtureFace face(fixture + ".ttf");
  EXPECT_NE(face.face, nullptr) << fixture;
  std::string got;
  for (const auto& [index, character] : korvane_test::font_fixture_characters(fixture + ".txt")) {
    got += utf8_text(run_micro_ocr_on_glyph(face.face, index)) + ' ';
    expected += character + ' ';
  }
  return got;
}

GlyphGrid template_grid(size_t record) {
  GlyphGrid grid;
  std::memcpy(grid.data(), glyph_template_table[record].bitmap, sizeof grid);
  return grid;
}

// Fonts without character maps or glyph names: the shapes alone give the text.
TEST(GlyphShapeRecognizer, ReadsGlyphsOfFontsWithoutCmap) {
  std::string expected;
  // A typeface the templates were drawn from reads back exactly, except where two characters
  // have the same grid: I and l are both a filled bar, so neither gives a value.
  std::string got = recognise_fixture("liberation_sans_shapes", expected);
  std::string want = expected;
  want.replace(want.find(" I "), 3, "  ");
  want.replace(want.find(" l "), 3, "  ");
  EXPECT_EQ(got, want);

  // Another typeface: what does not match clearly gives nothing (a doubled space); one guess
  // is still wrong (u as "). Pinned so that a change in rendering or matching shows.
  expected.clear();
  got = recognise_fixture("dejavu_sans_shapes", expected);
  EXPECT_EQ(got,
            "! %  0 1 2 3 4 5 6 7 8 9  A B C  E   H      N O P   S T U V  X  Z  b c d e  g h i "
            "j k   n o p q   t \" v  x  z   ô  đ      ");
}

TEST(GlyphShapeRecognizer, RefusedGlyphs) {
  korvane_test::FixtureFace face("odd_shapes.ttf");
  ASSERT_NE(face.face, nullptr);
  struct Case {
    int glyph;
    std::vector<int> result;
  };
  const Case cases[] = {
      {0, {32}},     // no contours at all: it draws nothing, a space
      {1, {}},       // a filled bar: l, I, |, -, _ and more are all that grid, so no value
      {2, {}},       // six contours
      {3, {}},       // a single point: nothing drawn scores above the threshold
      {4, {}},       // past the last glyph
      {-1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(run_micro_ocr_on_glyph(face.face, c.glyph), c.result) << c.glyph;
  EXPECT_TRUE(run_micro_ocr_on_glyph(nullptr, 1).empty());
}

// Every template matched against itself reads as its own character, unless a template of
// another character with the same contour count is as close: then it gives no value.
TEST(GlyphShapeRecognizer, TemplatesMatchThemselvesOrNothing) {
  size_t refused = 0;
  for (size_t i = 0; i < kGlyphTemplateCount; ++i) {
    const GlyphTemplate& record = glyph_template_table[i];
    if (record.contour_count == 0) continue;
    bool twin = false;  // another character's template with the same grid
    for (size_t j = 0; j < kGlyphTemplateCount && !twin; ++j) {
      const GlyphTemplate& other = glyph_template_table[j];
      twin = other.contour_count == record.contour_count && std::strcmp(other.text, record.text) != 0 &&
             std::memcmp(other.bitmap, record.bitmap, sizeof record.bitmap) == 0;
    }
    const std::string got = utf8_text(recognise_glyph_grid(template_grid(i), record.contour_count));
    if (twin) {
      EXPECT_EQ(got, "") << i << " " << record.text;
      ++refused;
    } else if (!got.empty()) {
      EXPECT_EQ(got, record.text) << i;
    } else {
      ++refused;  // a near twin within the margin
    }
  }
  // The 31 identical bars among them.
  EXPECT_GE(refused, 31u);
  EXPECT_EQ(recognise_glyph_grid(template_grid(10), 2), std::vector<int>{'a'});
}

TEST(GlyphShapeRecognizer, MatchesAmbiguityAndThreshold) {
  const GlyphGridMatch a = match_glyph_grid(template_grid(10), 2);
  EXPECT_EQ(a.character, 10);
  EXPECT_FLOAT_EQ(a.score, 1.0f);
  EXPECT_LT(a.runner_up, 1.0f);
  // A full grid is every bar-shaped template at once.
  GlyphGrid full;
  full.fill(~uint64_t{0});
  const GlyphGridMatch bar = match_glyph_grid(full, 1);
  EXPECT_FLOAT_EQ(bar.score, bar.runner_up);
  EXPECT_TRUE(recognise_glyph_grid(full, 1).empty());
  // No template with that contour count.
  EXPECT_EQ(match_glyph_grid(full, 7).character, -1);
  // Half of a's pixels: it still matches a best, but not clearly.
  GlyphGrid half = template_grid(10);
  for (size_t w = 0; w < half.size(); w += 2) half[w] = 0;
  EXPECT_TRUE(recognise_glyph_grid(half, 2).empty());
}

TEST(GlyphShapeRecognizer, ScoreThresholdAndContourCounts) {
  GlyphGrid one_pixel{};
  one_pixel[0] = 1;
  EXPECT_TRUE(recognise_glyph_grid(one_pixel, 1).empty());
  EXPECT_TRUE(recognise_glyph_grid(template_grid(10), 6).empty());
  // The space is the only template without contours and without pixels.
  EXPECT_EQ(recognise_glyph_grid(GlyphGrid{}, 0), std::vector<int>{32});
}

TEST(GlyphShapeRecognizer, TemplateTable) {
  // Every set lists the same characters; % is the only five-contour character.
  for (size_t i = 0; i < kGlyphTemplateCount; ++i) {
    const GlyphTemplate& record = glyph_template_table[i];
    EXPECT_STREQ(record.text, glyph_template_table[i % kGlyphTemplateSetSize].text) << i;
    EXPECT_EQ(record.contour_count == 5, std::strcmp(record.text, "%") == 0) << i;
    EXPECT_EQ(record.contour_count == 0, std::strcmp(record.text, " ") == 0) << i;
  }
  EXPECT_STREQ(glyph_template_table[0].text, "0");
  EXPECT_STREQ(glyph_template_table[10].text, "a");
  EXPECT_STREQ(glyph_template_table[66].text, "%");
  EXPECT_STREQ(glyph_template_table[94].text, " ");
  EXPECT_STREQ(glyph_template_table[95].text, "á");
  EXPECT_STREQ(glyph_template_table[228].text, "Ỵ");
}

// A one-bit bitmap of `rows` rows whose row r has its first r + 1 pixels on.
struct Staircase {
  unsigned rows = 8, width = 8;
  std::vector<unsigned char> top_down;
  Staircase() {
    for (unsigned r = 0; r < rows; ++r) top_down.push_back(static_cast<unsigned char>(0xFF00 >> (r + 1)));
  }
  FT_Bitmap bitmap(unsigned char* buffer, int pitch, unsigned char mode = FT_PIXEL_MODE_MONO) {
    FT_Bitmap b{};
    b.rows = rows;
    b.width = width;
    b.pitch = pitch;
    b.buffer = buffer;
    b.pixel_mode = mode;
    return b;
  }
};

TEST(GlyphGrid, StretchesEveryBitmapFormSafely) {
  Staircase s;
  GlyphGrid top_down;
  stretch_bitmap_to_grid(s.bitmap(s.top_down.data(), 1), top_down);
  EXPECT_TRUE(grid_pixel(top_down, 0, 0));
  EXPECT_FALSE(grid_pixel(top_down, 0, 4));
  EXPECT_TRUE(grid_pixel(top_down, 31, 31));

  // Bottom-up storage (negative pitch) shows the same picture.
  std::vector<unsigned char> bottom_up(s.top_down.rbegin(), s.top_down.rend());
  GlyphGrid grid;
  stretch_bitmap_to_grid(s.bitmap(bottom_up.data(), -1), grid);
  EXPECT_EQ(grid, top_down);

  // 8-bit pixels: on from 128.
  std::vector<unsigned char> gray = {127, 128};
  FT_Bitmap g{};
  g.rows = 1, g.width = 2, g.pitch = 2, g.buffer = gray.data(), g.pixel_mode = FT_PIXEL_MODE_GRAY;
  stretch_bitmap_to_grid(g, grid);
  EXPECT_FALSE(grid_pixel(grid, 5, 0));
  EXPECT_TRUE(grid_pixel(grid, 5, 31));

  // A pitch narrower than the width: only the stored bytes are read (the rest stays off).
  std::vector<unsigned char> narrow(s.rows, 0xFF);
  Staircase wide;
  wide.width = 64;
  stretch_bitmap_to_grid(wide.bitmap(narrow.data(), 1), grid);
  EXPECT_TRUE(grid_pixel(grid, 0, 3));
  EXPECT_FALSE(grid_pixel(grid, 0, 4));

  // Other pixel modes and missing buffers leave the grid empty.
  stretch_bitmap_to_grid(s.bitmap(s.top_down.data(), 1, FT_PIXEL_MODE_LCD), grid);
  EXPECT_EQ(grid, GlyphGrid{});
  stretch_bitmap_to_grid(s.bitmap(nullptr, 1), grid);
  EXPECT_EQ(grid, GlyphGrid{});
}

TEST(VietnameseLegacyRule, Cases) {
  struct Case {
    const char* font;
    int code;
    bool applies;
  };
  const Case cases[] = {
      {"VNI-Times", 65, true}, {"VNtimes", 97, true},    {".VnTime", 32, true},
      {"VnTime", 65, false},   {"VNI-Times", 200, false}, {"VNI-Times", 31, false},
      {"VNI-Times", 127, false}, {"VNI-Times", 126, true}, {"", 65, false},
      {"VNI-Times", 300, false},
  };
  for (const Case& c : cases) {
    int out = -7;
    EXPECT_EQ(apply_heuristic_vni_tcvn3(c.font, c.code, out), c.applies) << c.font << c.code;
    EXPECT_EQ(out, c.applies ? c.code : -7) << c.font << c.code;
  }
}

TEST(ThreadFreeTypeLibrary, OnePerThread) {
  FT_Library here = thread_freetype_library();
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(thread_freetype_library(), here);
  FT_Library there = nullptr;
  // The worker's library is released when it ends (a leak check reports it otherwise).
  std::thread worker([&] { there = thread_freetype_library(); });
  worker.join();
  EXPECT_NE(there, nullptr);
  EXPECT_NE(there, here);
}

}  // namespace
}  // namespace KorExtract
