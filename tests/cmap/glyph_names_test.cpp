/*
 * Checks the glyph-name conversions against tables of names and expected results. It covers
 * glyph_name_to_unicode for single code points, glyph_name_to_code_points for ligature parts, the
 * g-index and G-hex-byte helpers, int overflow, parse_hex_digits and the shared glyph list map.
 * Each table loop streams the name into the failure message, so a failing row can be found among
 * many.
 */
#include "cmap/glyph_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorExtract {
namespace {

TEST(GlyphNames, Conventions) {
  struct Case {
    const char* name;
    int code;
  };
  // What the rows fix: a dot suffix is dropped ("A.sc", "f_i.alt"). "uni" takes the first four hex
  // digits of either case ("uni00410042" gives 0x41). "u" needs four to six hex digits, so "u41"
  // and the seven-digit "u0041004" give 0. A number alone, or one after "a" or "g", gives its
  // value. Other names give their glyph-list value or 0.
  const Case cases[] = {
      {"A", 0x41}, {"A.sc", 0x41}, {".notdef", 0}, {"", 0},
      {"f_f_i", 0xFB03}, {"ffi", 0xFB03}, {"f_i", 0xFB01}, {"fi", 0xFB01}, {"f_l", 0xFB02},
      {"fl", 0xFB02}, {"f_f_l", 0xFB04}, {"ffl", 0xFB04}, {"f_f", 0}, {"ff", 0xFB00},
      {"a_b", 0x61}, {"_x", 0}, {"f_i.alt", 0xFB01},
      {"uni20AC", 0x20AC}, {"uni00410042", 0x41}, {"uni0041_uni0042", 0x41}, {"uniZZZZ", 0},
      {"uni41", 0}, {"uni20ac", 0x20AC},
      {"u1F600", 0x1F600}, {"u20AC", 0x20AC}, {"u41", 0}, {"u0041004", 0}, {"u10FFFF", 0x10FFFF},
      {"uXYZW", 0},
      {"a65", 65}, {"a6x", 0}, {"g123", 123}, {"123", 123}, {"g", 0x67}, {"gx1", 0},
      {"Delta", 0x2206}, {"Deltagreek", 0x394}, {"zerowidthjoiner", 0xFEFF},
      {"dalethatafpatah", 0x5D3}, {"AEsmall", 0xF7E6}, {"zukatakana", 0x30BA},
      {"Aring.alt2", 0xC5}, {"nosuchglyph", 0},
  };
  // The trailing name on each EXPECT_EQ identifies which of the many rows failed.
  for (const Case& c : cases) EXPECT_EQ(glyph_name_to_unicode(c.name), c.code) << c.name;
}

TEST(GlyphNames, LigatureParts) {
  struct Case {
    const char* name;
    std::vector<int> code_points;
  };
  // Underscore-joined names give one code point per part. An empty part or an unknown part empties
  // the whole result ("f__i", "x_", "a_nosuch"). A name without underscores gives its single code,
  // so "ffi" stays one ligature code.
  const Case cases[] = {
      {"f_f", {'f', 'f'}}, {"f_t", {'f', 't'}}, {"T_h", {'T', 'h'}}, {"f_f_i", {'f', 'f', 'i'}},
      {"T_h.alt", {'T', 'h'}}, {"uni0041_uni0042", {'A', 'B'}}, {"ffi", {0xFB03}}, {"A", {'A'}},
      {"a_nosuch", {}}, {"_x", {}}, {"x_", {}}, {"f__i", {}}, {".notdef", {}}, {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_name_to_code_points(c.name), c.code_points) << c.name;
  // glyph_index_name_value accepts only a lowercase g followed by decimal digits and returns -1
  // otherwise. hex_byte_name_value accepts only an uppercase G followed by exactly two hex digits
  // of either case.
  EXPECT_EQ(glyph_index_name_value("g135"), 135);
  EXPECT_EQ(glyph_index_name_value("g"), -1);
  EXPECT_EQ(glyph_index_name_value("g12x"), -1);
  EXPECT_EQ(glyph_index_name_value("G12"), -1);
  EXPECT_EQ(hex_byte_name_value("GED"), 0xED);
  EXPECT_EQ(hex_byte_name_value("G0a"), 0x0A);
  EXPECT_EQ(hex_byte_name_value("GEDx"), -1);
  EXPECT_EQ(hex_byte_name_value("gED"), -1);
  EXPECT_EQ(hex_byte_name_value("GXY"), -1);
}

// Numbers that do not fit an int give 0, whatever form they are written in.
TEST(GlyphNames, OverflowGivesZero) {
  // "2147483648" and "a2147483648" are one past the largest int, while "2147483647" still converts
  // below, so the cut lies exactly at the int maximum.
  const char* names[] = {"99999999999", "a99999999999", "g99999999999", "a2147483648",
                         "2147483648", "g" "99999999999999999999999999999999999999",
                         "uFFFFFFF", "uFFFFFFFFFFFFFFFFFFFF"};
  for (const char* n : names) EXPECT_EQ(glyph_name_to_unicode(n), 0) << n;
  EXPECT_EQ(glyph_name_to_unicode("2147483647"), 2147483647);
  EXPECT_EQ(glyph_name_to_unicode("a2147483647"), 2147483647);
  // A "uni" name reads only its first four hex digits, so this long run yields 0xFFFF rather than
  // counting as an overflow.
  EXPECT_EQ(glyph_name_to_unicode("uniFFFFFFFFFFFFFFFF"), 0xFFFF);
}

TEST(GlyphNames, HexDigits) {
  EXPECT_EQ(parse_hex_digits("20AC", 4), 0x20AC);
  EXPECT_EQ(parse_hex_digits("ffffff", 6), 0xFFFFFF);
  // A count above six digits is refused with 0, while six digits still convert.
  EXPECT_EQ(parse_hex_digits("1234567", 7), 0);
  EXPECT_EQ(parse_hex_digits("", 0), 0);
  EXPECT_EQ(parse_hex_digits("12G4", 4), 0);
  EXPECT_EQ(parse_hex_digits("12G4", 2), 0x12);  // reads only n characters
}

TEST(GlyphNames, GlyphList) {
  const auto& map = get_adobe_glyph_map();
  // A second call returns the same object, so the map is built once and shared.
  EXPECT_EQ(map.size(), 4281u);
  EXPECT_EQ(&map, &get_adobe_glyph_map());
  // lowest starts at the largest int so that the first code replaces it.
  int lowest = 0x7FFFFFFF, highest = 0;
  for (const auto& [name, code] : map) {
    lowest = std::min(lowest, code);
    highest = std::max(highest, code);
  }
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 0xFFE6);
}

}  // namespace
}  // namespace KorExtract
