#include "fonts/font_program_unicode.h"

#include <gtest/gtest.h>

#include "support/font_files.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using Kind = FontProgramCodes::Kind;

// charmaps.ttf glyphs: 1 A (U+0041 and U+0391), 2 Alpha (Macintosh code 0xC1 only),
// 3 g0x7 (no charmap, a name that gives nothing), 4 uni0042 (U+0042), 5 gx1 (U+0001).
TEST(FontProgramUnicode, GlyphTableOrder) {
  korvane_test::FixtureFace font("charmaps.ttf");
  ASSERT_NE(font.face, nullptr);
  const FT_CharMap before = font.face->charmap;
  const GlyphUnicodeTable table = build_glyph_unicode_table(font.face);
  // The lowest code of a charmap wins; the Unicode charmap's name pass beats the later
  // Macintosh charmap.
  const GlyphUnicodeTable want = {{1, 0x41}, {2, 0x391}, {4, 0x42}, {5, 0x01}};
  EXPECT_EQ(table, want);
  EXPECT_EQ(font.face->charmap, before);
}

TEST(FontProgramUnicode, SimpleFontCodes) {
  struct Case {
    const char* what;
    const char* font;
    int code;
    std::vector<int> before;  // empty: no entry
    std::map<int, std::string> differences;
    std::string base_name;
    std::vector<int> after;  // empty: no entry
  };
  const Case cases[] = {
      {"a usable entry is kept", "charmaps.ttf", 0x41, {0x58}, {}, "F", {0x58}},
      {"[U+FFFD] is filled", "charmaps.ttf", 0x41, {0xFFFD}, {}, "F", {0x41}},
      {"[0] is filled", "charmaps.ttf", 0x42, {0}, {}, "F", {0x42}},
      {"two values are kept", "charmaps.ttf", 0x41, {0x41, 0xFFFD}, {}, "F", {0x41, 0xFFFD}},
      {"another charmap finds the glyph, its name the value", "charmaps.ttf", 0xC1, {}, {}, "F",
       {0x391}},
      {"a Differences name finds the glyph", "charmaps.ttf", 7, {}, {{7, "uni0042"}}, "F", {0x42}},
      // The glyph is a bar, which the recogniser cannot tell from l, I or |.
      {"no name nor charmap value: the shape, here none", "charmaps.ttf", 5, {}, {{5, "g0x7"}}, "F",
       {}},
      {"a Vietnamese legacy font keeps ASCII", "charmaps.ttf", 0x35, {}, {{0x35, "g0x7"}},
       "VNI-Times", {0x35}},
      {"only from 32 to 126", "charmaps.ttf", 5, {}, {{5, "g0x7"}}, "VNI-Times", {}},
      {"a glyph name that gives nothing hides the control", "charmaps.ttf", 1, {}, {}, "F", {}},
      {"no glyph for the code", "charmaps.ttf", 0x43, {}, {}, "F", {}},
      {"without names an unreadable glyph keeps its control value", "charmaps_unnamed.ttf", 1, {},
       {}, "F", {1}},
      // A Macintosh Roman table's codes are Mac OS Roman characters, not code points.
      {"Mac OS Roman 0x8E", "mac_roman_unnamed.ttf", 0x8E, {}, {}, "F", {0xE9}},
      {"Mac OS Roman 0x90", "mac_roman_unnamed.ttf", 0x90, {}, {}, "F", {0xEA}},
      {"Mac OS Roman 0xD1", "mac_roman_unnamed.ttf", 0xD1, {}, {}, "F", {0x2014}},
      {"Mac OS Roman below 0x80", "mac_roman_unnamed.ttf", 0x41, {}, {}, "F", {0x41}},
  };
  for (const Case& c : cases) {
    korvane_test::FixtureFace font(c.font);
    ASSERT_NE(font.face, nullptr);
    CodeToUnicodeMap map;
    if (!c.before.empty()) map[c.code] = c.before;
    fill_missing_codes_from_face(font.face, {}, c.differences, c.base_name, map);
    const auto it = map.find(c.code);
    EXPECT_EQ(it == map.end() ? std::vector<int>{} : it->second, c.after) << c.what;
  }
}

TEST(FontProgramUnicode, CompositeFontCodes) {
  korvane_test::FixtureFace font("charmaps.ttf");
  ASSERT_NE(font.face, nullptr);
  CodeToUnicodeMap map;
  fill_missing_codes_from_face(font.face, {Kind::identity, {}}, {}, "F", map);
  // Every CID below num_glyphs is a glyph index; glyph 0 is never used.
  // Glyphs 3 and 5 are bars, which read as nothing.
  EXPECT_EQ(map, (CodeToUnicodeMap{{1, {0x41}}, {2, {0x391}}, {4, {0x42}}}));

  map.clear();
  fill_missing_codes_from_face(font.face, {Kind::table, {0, 4, 1}}, {}, "F", map);
  EXPECT_EQ(map, (CodeToUnicodeMap{{1, {0x42}}, {2, {0x41}}}));

  map.clear();
  fill_missing_codes_from_face(font.face, {Kind::none, {}}, {}, "F", map);
  EXPECT_TRUE(map.empty());
}

// A composite font's codes are glyph numbers of its own program. Without that program (none
// embedded, or one that does not open) they name nothing: the built-in substitute of the same
// name orders its glyphs otherwise, and "Volumes" would read as other letters.
TEST(FontProgramUnicode, CompositeFontWithoutItsProgram) {
  const std::vector<unsigned char> bytes = korvane_test::read_font_fixture("charmaps.ttf");
  const std::string program(bytes.begin(), bytes.end());
  struct Case {
    const char* what;
    std::string base_font;
    std::string descriptor;
    bool named;  // codes get characters
  };
  const Case cases[] = {
      {"Times New Roman, not embedded", "TimesNewRomanPSMT", "", false},
      {"Arial, not embedded", "Arial", "/Flags 32", false},
      {"Helvetica, a program that does not open", "Helvetica",
       "/FontFile2 9 0 R", false},
      {"its own program", "Prog", "/FontFile2 8 0 R", true},
  };
  for (const Case& c : cases) {
    auto doc = korvane_test::one_font_doc(
        {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /" + c.base_font +
                 " /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
         {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + c.base_font +
                 " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                 "/FontDescriptor << /Type /FontDescriptor " + c.descriptor + " >> >>"},
         {8, "", true, program},
         {9, "", true, program.substr(0, 200)}});
    const PageFontUnicodeMaps maps = doc->get_page_font_unicode_map(0);
    ASSERT_EQ(maps.count("F1"), 1u) << c.what;
    const CodeToUnicodeMap& map = *maps.at("F1");
    size_t named = 0;
    for (const auto& [code, values] : map) {
      if (!values.empty() && values.front() != 0xFFFD) ++named;
    }
    if (c.named) {
      EXPECT_EQ(map.count(1) ? map.at(1) : std::vector<int>{}, std::vector<int>{0x41}) << c.what;
    } else {
      EXPECT_EQ(named, 0u) << c.what;
    }
  }
}

// liberation_sans_shapes.ttf draws without names or charmaps: the recogniser reads its A, and
// cannot tell its I from l.
TEST(FontProgramUnicode, RecogniserStopsAfterTwentyMissesInARow) {
  korvane_test::FixtureFace font("liberation_sans_shapes.ttf");
  ASSERT_NE(font.face, nullptr);
  uint16_t readable = 0, unreadable_glyph = 0;
  for (const auto& [index, character] :
       korvane_test::font_fixture_characters("liberation_sans_shapes.txt")) {
    if (character == "A") readable = static_cast<uint16_t>(index);
    if (character == "I") unreadable_glyph = static_cast<uint16_t>(index);
  }
  ASSERT_TRUE(readable != 0 && unreadable_glyph != 0);
  for (int unreadable : {19, 20}) {
    FontProgramCodes codes{Kind::table, std::vector<uint16_t>(unreadable, unreadable_glyph)};
    codes.cid_to_gid.push_back(readable);
    CodeToUnicodeMap map;
    fill_missing_codes_from_face(font.face, codes, {}, "F", map);
    EXPECT_EQ(map.count(unreadable), unreadable < 20 ? 1u : 0u) << unreadable;
    EXPECT_EQ(map.size(), unreadable < 20 ? 1u : 0u) << unreadable;
  }
}

}  // namespace
}  // namespace KorExtract
