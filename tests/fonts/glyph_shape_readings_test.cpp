#include "fonts/glyph_shape_readings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "fonts/font_limits.h"
#include "support/font_files.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;

// A page naming `fonts` composite fonts over liberation_sans_shapes.ttf, whose glyphs have no
// names nor charmaps: only the shape recogniser gives them text. With `shared` all fonts name
// one program object, else each its own.
std::shared_ptr<KorPdfDocument> shapes_doc(int fonts, bool shared) {
  const std::vector<unsigned char> bytes = korvane_test::read_font_fixture("liberation_sans_shapes.ttf");
  const std::string program(bytes.begin(), bytes.end());
  std::string names;
  std::vector<FixtureObject> objects;
  for (int i = 0; i < fonts; ++i) {
    const int font = 10 + 3 * i;
    const int program_id = shared ? 9 : font + 2;
    names += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
    objects.push_back({font, "<< /Type /Font /Subtype /Type0 /BaseFont /Shapes /Encoding /Identity-H "
                             "/DescendantFonts [ " + std::to_string(font + 1) + " 0 R ] >>"});
    objects.push_back({font + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Shapes "
                                 "/CIDToGIDMap /Identity /FontDescriptor << /FontName /Shapes "
                                 "/Flags 4 /FontFile2 " + std::to_string(program_id) + " 0 R >> >>"});
    if (!shared) objects.push_back({program_id, "", true, program});
  }
  if (shared) objects.push_back({9, "", true, program});
  return korvane_test::pages_doc({"/Resources << /Font << " + names + ">> >>"}, objects);
}

TEST(GlyphShapeReadings, OncePerProgramAndBoundedPerDocument) {
  auto one = shapes_doc(1, true);
  const auto one_map = one->get_page_font_unicode_map(0).at("F0");
  const size_t per_program = derived_value_caches(*one).glyph_shape_renderings;
  ASSERT_GT(per_program, 50u);  // the fixture's glyphs, each once
  EXPECT_EQ(one_map->at(1), std::vector<int>{'!'});

  // Eight font objects over one program: the glyphs are still rendered once.
  auto eight = shapes_doc(8, true);
  const auto maps = eight->get_page_font_unicode_map(0);
  ASSERT_EQ(maps.size(), 8u);
  EXPECT_EQ(derived_value_caches(*eight).glyph_shape_renderings, per_program);
  for (const auto& [name, map] : maps) EXPECT_EQ(*map, *one_map) << name;

  // Programs enough to pass the document's bound: it stops the renderings there.
  const int programs = static_cast<int>(kMaxShapeRenderingsPerDocument / per_program) + 2;
  auto many = shapes_doc(programs, false);
  EXPECT_EQ(many->get_page_font_unicode_map(0).size(), static_cast<size_t>(programs));
  EXPECT_EQ(derived_value_caches(*many).glyph_shape_renderings, kMaxShapeRenderingsPerDocument);
}

}  // namespace
}  // namespace KorExtract
