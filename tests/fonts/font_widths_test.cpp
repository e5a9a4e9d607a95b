#include "fonts/font_widths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/cid_widths.h"
#include "fonts/standard_font_metrics.h"
#include "support/font_files.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;

// One expected width; a negative value means that the code has no entry.
struct Width {
  int code;
  float em;
};
constexpr float kNone = -100;

void expect_widths(const FontWidthMap& map, const std::vector<Width>& widths,
                   const std::string& what) {
  for (const Width& w : widths) {
    const auto it = map.find(w.code);
    if (w.em == kNone) {
      EXPECT_EQ(it, map.end()) << what << ", code " << w.code << " = " << it->second;
    } else {
      ASSERT_NE(it, map.end()) << what << ", code " << w.code;
      EXPECT_FLOAT_EQ(it->second, w.em) << what << ", code " << w.code;
    }
  }
}

FontWidthMap font_widths(const std::vector<FixtureObject>& objects) {
  auto doc = korvane_test::one_font_doc(objects);
  const PageFontWidthMaps maps = doc->get_page_font_width_map(0);
  const auto it = maps.find("F1");
  EXPECT_NE(it, maps.end());
  if (it == maps.end() || !it->second) return {};
  return *it->second;
}

std::string fixture_program(const std::string& name) {
  const std::vector<unsigned char> bytes = korvane_test::read_font_fixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  return std::string(bytes.begin(), bytes.end());
}

TEST(FontWidths, CidWidthArrays) {
  // Objects the arrays refer to: a number, an array, a reference to a reference, a loop, a
  // chain longer than any reader follows, a stream.
  std::vector<FixtureObject> objects = {{7, "700"},
                                        {8, "[500 600]"},
                                        {9, "7 0 R"},
                                        {10, "10 0 R"},
                                        {11, "", true, "900"}};
  for (int n = 20; n < 40; ++n) objects.push_back({n, std::to_string(n + 1) + " 0 R"});
  objects.push_back({40, "400"});
  auto doc = korvane_test::one_font_doc(objects);
  struct Case {
    const char* text;
    std::vector<Width> widths;
    size_t entries;
  };
  const Case cases[] = {
      {"[1 [500 600] 10 12 300]", {{1, 0.5f}, {2, 0.6f}, {10, 0.3f}, {11, 0.3f}, {12, 0.3f}}, 5},
      // Each CID takes what a renderer's search by halves over the entries sorted by first
      // CID finds: a reversed range holds none, of two entries for one CID the first counts,
      // and overlapping ranges may send the search past the one that holds a CID.
      {"[12 10 300]", {{10, kNone}, {11, kNone}, {12, kNone}}, 0},
      {"[3 [900] 3 3 100]", {{3, 0.9f}}, 1},
      {"[32 [719] 0 180 719 200 300 500]",
       {{3, 0.719f}, {32, 0.719f}, {33, kNone}, {77, kNone}, {180, kNone}, {250, 0.5f}}, 134},
      {"[32 [719] 0 180 719]", {{3, 0.719f}, {32, 0.719f}, {77, 0.719f}}, 181},
      {"[5 [100 [ 200] 7 [0 -250]]", {{5, 0.1f}, {6, 0.2f}, {7, 0}, {8, -0.25f}}, 4},
      {"[3 3 100 3 [900]]", {{3, 0.1f}}, 1},
      {"[1 [500", {{1, 0.5f}}, 1},
      // A "]" where the width should stand reads as 0.
      {"[1 2]", {{1, 0}, {2, 0}}, 2},
      // Codes outside the 16-bit CID space are read over; negative ones never reach the
      // reserved keys -1 and -2.
      {"[-2 [700 800 900]]", {{-2, kNone}, {-1, kNone}, {0, 0.9f}}, 1},
      {"[-5 -1 100 65534 [1 2 3]]", {{-1, kNone}, {65534, 0.001f}, {65535, 0.002f}}, 2},
      {"[65530 99999999999 250]", {{65535, 0.25f}, {65530, 0.25f}}, 6},
      // A referenced number is the entry, a referenced array the array: nothing shifts.
      {"[1 [100 7 0 R 300] 10 8 0 R 20 21 9 0 R 30 [7 0 R]]",
       {{1, 0.1f}, {2, 0.7f}, {3, 0.3f}, {10, 0.5f}, {11, 0.6f}, {20, 0.7f}, {21, 0.7f},
        {30, 0.7f}},
       8},
      // A reference that leads to no number is no width, and takes no code.
      {"[1 [10 0 R 11 0 R 20 0 R 100]]", {{1, 0.1f}, {2, kNone}}, 1},
      // References as CIDs and in a range.
      {"[9 0 R [250] 710 712 40 0 R]", {{700, 0.25f}, {710, 0.4f}, {712, 0.4f}}, 4},
  };
  for (const Case& c : cases) {
    FontWidthMap w;
    parse_cid_widths(*doc, c.text, w);
    expect_widths(w, c.widths, c.text);
    EXPECT_EQ(w.size(), c.entries) << c.text;
  }
}

TEST(FontWidths, HostileCidRangesAreBounded) {
  // Billions of codes in one range, then the full space over and over: the map never holds
  // more than the CID space and the walk stops at its store budget.
  auto doc = korvane_test::one_font_doc({});
  FontWidthMap w;
  parse_cid_widths(*doc, "[0 2147483647 500 -2147483648 2147483647 400]", w);
  EXPECT_EQ(w.size(), 0x10000u);
  EXPECT_FLOAT_EQ(w.at(0), 0.4f);
  std::string repeated = "[";
  for (int i = 0; i < 100000; ++i) repeated += "0 65535 " + std::to_string(i % 7) + " ";
  FontWidthMap many;
  parse_cid_widths(*doc, repeated + "]", many);
  EXPECT_EQ(many.size(), 0x10000u);
}

TEST(FontWidths, ReferencedArraysInCidWidthsAreBounded) {
  // One long array named again and again: each naming walks it, so the walk stops at its item
  // budget instead of growing with the product of the two lengths.
  std::string names;
  for (int i = 0; i < 5000; ++i) names += " 100 [7 0 R]";
  std::string long_array = "[";
  for (int i = 0; i < 100000; ++i) long_array += "/n ";
  auto doc = korvane_test::one_font_doc({{7, long_array + "]"}});
  FontWidthMap w;
  parse_cid_widths(*doc, "[" + names + " 5 [900]]", w);
  EXPECT_TRUE(w.empty());
}

TEST(FontWidths, StandardFamilies) {
  struct Case {
    const char* name;
    unsigned int code;
    float em;
  };
  const Case cases[] = {
      {"Courier-Bold", 'M', 0.6f},   {"ABCDEF+CourierNew", 300, 0.6f},
      {"Times-Roman", 'M', 0.889f},  {"Times-Roman", '1', 0.5f},
      {"Times-Roman", ',', 0.25f},   {"Times-Roman", '!', 0.333f},
      {"Times-Roman", 'I', 0.333f},  {"Times-Roman", 'Q', 0.667f},
      {"Times-Roman", 'l', 0.278f},  {"Times-Roman", 'x', 0.444f},
      {"Times-Roman", '{', 0.5f},    {"Times-Roman", 400, 0.5f},
      {"Symbol", 'a', 0.5f},         {"ZapfDingbats", 256, 0.5f},
      {"Arial", 200, 0},             {"Arial", 127, 0.278f},
      {"Arial", 5, 0.278f},          {"Arial", ' ', 0.278f},
      {"Arial", '~', 0.584f},        {"Arial", '@', 0.73f},
      {"Helvetica", 256, 0.55f},     {"", 'n', 0.556f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(standard_font_glyph_width(c.name, std::string(c.name).size(), c.code), c.em)
        << c.name << " " << c.code;
  }
}

TEST(FontWidths, SimpleAndType3Fonts) {
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::vector<Width> widths;
  };
  const Case cases[] = {
      {"a zero entry as given; other codes take the missing width, 0 when absent",
       {{5, "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 34 "
            "/Widths [250 0 500] >>"}},
       {{32, 0.25f}, {33, 0}, {34, 0.5f}, {31, kNone}, {35, kNone}, {-1, 0}, {-2, kNone}}},
      {"negative entry as given; /MissingWidth for the codes outside",
       {{5, "<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 "
            "/Widths [-50 0] /FontDescriptor << /MissingWidth 300 >> >>"}},
       {{65, -0.05f}, {66, 0}, {67, kNone}, {-1, 0.3f}}},
      {"no FirstChar: built-in widths for every code",
       {{5, "<< /Subtype /Type1 /BaseFont /Times-Roman >>"}},
       {{'M', 0.889f}, {'1', 0.5f}, {',', 0.25f}, {0, 0.5f}, {255, 0.5f}, {256, kNone}}},
      // A font that names no standard font and has no program of its own is drawn with the
      // standard font its descriptor's flags pick, Times-Roman without a descriptor.
      {"a font without a descriptor takes Times-Roman's widths",
       {{5, "<< /Subtype /Type1 /BaseFont /Monaco-Bold >>"}},
       {{'i', 0.278f}, {'W', 0.944f}, {200, 0.333f}}},
      {"fixed pitch: Courier", {{5, "<< /Subtype /TrueType /BaseFont /Monaco /FontDescriptor "
                                    "<< /Flags 33 >> >>"}},
       {{'i', 0.6f}, {'W', 0.6f}}},
      {"serif, bold by name: Times-Bold", {{5, "<< /Subtype /TrueType /BaseFont /Monaco,Bold "
                                               "/FontDescriptor << /Flags 34 >> >>"}},
       {{'i', 0.278f}, {'W', 1.0f}}},
      {"neither: Helvetica, bold by ForceBold", {{5, "<< /Subtype /TrueType /BaseFont /Monaco "
                                                     "/FontDescriptor << /Flags 262176 >> >>"}},
       {{'i', 0.278f}, {'W', 0.944f}, {'m', 0.889f}}},
      {"neither: Helvetica; the name's style words count in their case",
       {{5, "<< /Subtype /TrueType /BaseFont /monaco-bold /FontDescriptor << /Flags 32 >> >>"}},
       {{'i', 0.222f}, {'m', 0.833f}}},
      {"references as /FirstChar and /LastChar", {{5, "<< /Subtype /TrueType /BaseFont /Arial "
                                                      "/FirstChar 6 0 R /LastChar 7 0 R "
                                                      "/Widths [100 200] >>"},
                                                  {6, "65"}, {7, "66"}},
       {{'A', 0.1f}, {'B', 0.2f}, {'C', kNone}, {64, kNone}, {-1, 0}}},
      // No program of its own: the standard font's built-in one, whatever the working
      // directory holds.
      {"Arial,Bold without /Widths",
       {{5, "<< /Subtype /TrueType /BaseFont /Arial,Bold >>"}},
       {{'A', 0.722f}, {'i', 0.278f}, {200, 0.333f}, {0, 0.278f}, {-1, kNone}}},
      {"ZapfDingbats without /Widths: codes of its own encoding",
       {{5, "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>"}},
       {{'a', 0.789f}, {'3', 0.755f}, {' ', 0.278f}}},
      {"FirstChar above 255: every code takes the missing width",
       {{5, "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 300 /LastChar 310 "
            "/Widths [100 200 300 400 500 600 700 800 900 1000 1100] "
            "/FontDescriptor << /MissingWidth 750 >> >>"}},
       {{300, kNone}, {310, kNone}, {0, kNone}, {'A', kNone}, {255, kNone}, {-1, 0.75f}}},
      {"LastChar above 255: past the short /Widths the missing width",
       {{5, "<< /Subtype /TrueType /BaseFont /Courier /FirstChar 250 /LastChar 400 "
            "/Widths 9 0 R >>"},
        {9, "[100 200]"}},
       {{250, 0.1f}, {251, 0.2f}, {252, kNone}, {255, kNone}, {256, kNone}, {-1, 0}}},
      {"short /Widths and a token that is not a number",
       {{5, "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 68 "
            "/Widths [100 /x 300] >>"}},
       {{65, 0.1f}, {66, kNone}, {67, kNone}, {-1, 0}}},
      // A referenced entry is the number it refers to, also through a second reference; one
      // that leads to no number ends the array as any other item that is no number.
      {"referenced /Widths entries",
       {{5, "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 69 "
            "/Widths [100 7 0 R 300 8 0 R 9 0 R] >>"},
        {7, "500"}, {8, "7 0 R"}, {9, "9 0 R"}},
       {{65, 0.1f}, {66, 0.5f}, {67, 0.3f}, {68, 0.5f}, {69, kNone}, {-1, 0}}},
      {"referenced /Widths array with referenced entries",
       {{5, "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 66 "
            "/Widths 9 0 R >>"},
        {9, "[7 0 R 600]"}, {7, "450"}},
       {{65, 0.45f}, {66, 0.6f}}},
      // The standard font a referenced /BaseFont names gives the widths and the style.
      {"referenced /BaseFont, Courier",
       {{5, "<< /Subtype /Type1 /BaseFont 7 0 R >>"}, {7, "/Courier-Oblique"}},
       {{'i', 0.6f}, {'M', 0.6f}, {-2, 1}}},
      {"referenced /BaseFont, Times through two references",
       {{5, "<< /Subtype /Type1 /BaseFont 7 0 R >>"}, {7, "8 0 R"}, {8, "/Times-Roman"}},
       {{'M', 0.889f}, {'i', 0.278f}}},
      {"MissingWidth gives the default",
       {{5, "<< /Subtype /Type1 /BaseFont /Arial /FontDescriptor 6 0 R >>"},
        {6, "<< /Type /FontDescriptor /MissingWidth 250 >>"}},
       {{-1, 0.25f}}},
      {"MissingWidth 0: no default",
       {{5, "<< /Subtype /Type1 /BaseFont /Arial /FontDescriptor << /MissingWidth 0 >> >>"}},
       {{-1, kNone}}},
      {"italic marker from the name",
       {{5, "<< /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldItalic >>"}}, {{-2, 1}}},
      {"oblique marker", {{5, "<< /Subtype /Type1 /BaseFont /Helvetica-Oblique >>"}}, {{-2, 1}}},
      {"Type3 widths scaled by the font matrix",
       {{5, "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /LastChar 65 "
            "/Widths [50] /BaseFont /Italic >>"}},
       {{65, 0.5f}, {-1, 0}, {-2, kNone}, {66, kNone}, {0, kNone}}},
      {"Type3 with LastChar above 255: the first width is code 0's",
       {{5, "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /LastChar 300 "
            "/Widths [50 60] >>"}},
       {{0, 0.5f}, {1, kNone}, {65, kNone}, {-1, 0}}},
      {"Type3 keeps negative widths; unreadable matrix scales by 1",
       {{5, "<< /Subtype /Type3 /FontMatrix [x] /FirstChar 1 /LastChar 2 /Widths [-3 0] >>"}},
       {{1, -3}, {2, 0}}},
      {"missing font object: an unnamed font without a descriptor, drawn with Times-Roman", {},
       {{'n', 0.5f}, {255, 0.5f}, {-1, kNone}}},
  };
  for (const Case& c : cases) expect_widths(font_widths(c.objects), c.widths, c.what);
}

TEST(FontWidths, CompositeFonts) {
  const std::string type0 = "<< /Subtype /Type0 /BaseFont /ABCDEF+Cid-Italic "
                            "/Encoding /Identity-H /DescendantFonts [6 0 R] ";
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::vector<Width> widths;
  };
  const Case cases[] = {
      {"no /DW: default 1; no italic marker for composite fonts",
       {{5, type0 + ">>"}, {6, "<< /Subtype /CIDFontType2 /W [1 [500 600] 10 12 300] >>"}},
       {{-1, 1}, {-2, kNone}, {1, 0.5f}, {2, 0.6f}, {11, 0.3f}, {3, kNone}}},
      {"/DW 0 is a zero default",
       {{5, type0 + ">>"}, {6, "<< /Subtype /CIDFontType2 /DW 0 >>"}}, {{-1, 0}, {1, kNone}}},
      {"/DW by reference",
       {{5, type0 + ">>"}, {6, "<< /Subtype /CIDFontType2 /DW 7 0 R >>"}, {7, "600"}},
       {{-1, 0.6f}}},
      {"referenced entries inside /W",
       {{5, type0 + ">>"},
        {6, "<< /Subtype /CIDFontType2 /W [1 8 0 R 3 [7 0 R 900] 20 22 7 0 R] >>"},
        {7, "700"}, {8, "[500 600]"}},
       {{1, 0.5f}, {2, 0.6f}, {3, 0.7f}, {4, 0.9f}, {20, 0.7f}, {22, 0.7f}, {5, kNone},
        {7, kNone}, {8, kNone}, {-1, 1}}},
      {"/W by reference",
       {{5, type0 + ">>"}, {6, "<< /Subtype /CIDFontType2 /DW 250 /W 7 0 R >>"},
        {7, "[10 12 300]"}},
       {{-1, 0.25f}, {10, 0.3f}, {12, 0.3f}}},
      // The key /W is a whole name: neither the start of /WMode nor of a base font name.
      {"/W after /WMode and a W-tagged base font",
       {{5, type0 + ">>"},
        {6, "<< /Subtype /CIDFontType2 /BaseFont /WABCDE+Font /WMode 0 /DW 500 "
            "/W [3 [700]] >>"}},
       {{-1, 0.5f}, {3, 0.7f}}},
      {"MissingWidth counts only without a descendant",
       {{5, "<< /Subtype /Type0 /FontDescriptor << /MissingWidth 400 >> >>"}}, {{-1, 0.4f}}},
      {"no descendant, no MissingWidth: default 1",
       {{5, "<< /Subtype /Type0 /BaseFont /Arial >>"}}, {{-1, 1}, {'A', kNone}}},
      {"descendant's MissingWidth is not its default",
       {{5, type0 + ">>"},
        {6, "<< /Subtype /CIDFontType2 /DW 300 /FontDescriptor << /MissingWidth 400 >> >>"}},
       {{-1, 0.3f}}},
  };
  for (const Case& c : cases) expect_widths(font_widths(c.objects), c.widths, c.what);
}

TEST(FontWidths, FromEmbeddedPrograms) {
  // metrics.ttf (tools/gen_metrics_font_fixture.py), 1000 units per em: A 611, B 722, tall
  // 333 (glyphs 1 to 3), char44 444 reached from U+2022, maconly 555 from Macintosh code 0xC1.
  const std::string program = fixture_program("metrics.ttf");
  const FixtureObject file{9, "", true, program};
  const std::string descriptor = "/FontDescriptor << /FontFile2 9 0 R >>";
  // Liberation Sans shapes, 2048 units per em, no charmap: glyph 4 draws '0' (1139 units).
  const std::string liberation = fixture_program("liberation_sans_shapes.ttf");
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::vector<Width> widths;
  };
  const Case cases[] = {
      {"simple font: charmap codes, then other charmaps, then built-in widths",
       {{5, "<< /Subtype /TrueType /BaseFont /Metrics " + descriptor + " >>"}, file},
       {{'A', 0.611f}, {'B', 0.722f}, {'C', 0.333f}, {0xC1, 0.555f}, {'D', 0.722f},
        {0x20, 0.278f}}},
      {"with /Widths the program gives nothing: a zero entry, the codes outside",
       {{5, "<< /Subtype /TrueType /BaseFont /Metrics /FirstChar 65 /LastChar 66 "
            "/Widths [900 0] " + descriptor + " >>"}, file},
       {{'A', 0.9f}, {'B', 0}, {'C', kNone}, {-1, 0}}},
      {"simple font reaches a glyph through its Unicode value",
       {{5, "<< /Subtype /TrueType /BaseFont /Metrics /Encoding << /Differences [200 /bullet] >> " +
                descriptor + " >>"}, file},
       {{200, 0.444f}}},
      // A composite font places a CID that /W leaves out by /DW, never by its program.
      {"Identity CIDs",
       {{5, "<< /Subtype /Type0 /BaseFont /Metrics /Encoding /Identity-H "
            "/DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType2 /CIDToGIDMap /Identity /W [2 [100]] " + descriptor + " >>"},
        file},
       {{-1, 1}, {0, kNone}, {1, kNone}, {2, 0.1f}, {3, kNone}, {5, kNone}}},
      {"CID-to-glyph table",
       {{5, "<< /Subtype /Type0 /BaseFont /Metrics /DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType2 /CIDToGIDMap 7 0 R " + descriptor + " >>"},
        {7, "", true, std::string("\0\3\0\0\0\2\7", 7)}, file},
       {{-1, 1}, {0, kNone}, {2, kNone}}},
      {"CIDToGIDMap with another name: no table",
       {{5, "<< /Subtype /Type0 /BaseFont /Metrics /DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType2 /CIDToGIDMap /Other " + descriptor + " >>"}, file},
       {{1, kNone}, {2, kNone}}},
      {"2048 units per em",
       {{5, "<< /Subtype /Type0 /BaseFont /Shapes /DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType2 /FontDescriptor << /FontFile2 9 0 R >> >>"},
        {9, "", true, liberation}},
       {{-1, 1}, {4, kNone}, {1, kNone}}},
  };
  for (const Case& c : cases) expect_widths(font_widths(c.objects), c.widths, c.what);
}

TEST(FontWidths, PageMapsShareOneBuildPerFont) {
  auto doc = korvane_test::pages_doc(
      {"/Resources << /Font << /F1 5 0 R /F2 5 0 R /F3 6 0 R >> >>",
       "/Resources << /Font << /G 5 0 R >> >>", "/Resources << >>"},
      {{5, "<< /Subtype /Type1 /BaseFont /Courier >>"},
       {6, "<< /Subtype /Type1 /BaseFont /Times-Italic >>"}});
  const PageFontWidthMaps first = doc->get_page_font_width_map(0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first.at("F1").get(), first.at("F2").get());
  EXPECT_EQ(first.at("F3")->at(-2), 1.0f);
  const PageFontWidthMaps second = doc->get_page_font_width_map(1);
  EXPECT_EQ(second.at("G").get(), first.at("F1").get());
  EXPECT_TRUE(doc->get_page_font_width_map(2).empty());
  EXPECT_TRUE(doc->get_page_font_width_map(3).empty());
  EXPECT_TRUE(doc->get_page_font_width_map(-1).empty());
}

}  // namespace
}  // namespace KorExtract
