/*
 * Checks the vertical metrics a document reports for a page's font resources. These are ascent and
 * descent in em, drawn from descriptors, family defaults, Type3 boxes and glyph procedures, and
 * embedded programs, together with names, flags, style, writing mode and /W2 glyph metrics. Most
 * tests build a one-font document from numbered fixture objects, fetch resource F1 of page 0
 * through font_metrics, and compare fields row by row from case tables. One test changes the
 * working directory, so it sits in a serial suite. The last test calls the /W2 parser directly.
 */
#include "fonts/vertical_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fonts/standard_font_metrics.h"
#include "fonts/vertical_writing.h"
#include "support/font_files.h"
#include "support/font_fixtures.h"
#include "support/scratch_dir.h"
#include "support/urw_font_tree.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;

// Returns the metrics of resource F1 on the first page of a document built from the given objects.
// A missing entry is recorded as a test failure and answered with default metrics, so the end
// iterator is never dereferenced.
KorFontVerticalMetrics font_metrics(const std::vector<FixtureObject>& objects) {
  auto doc = korvane_test::one_font_doc(objects);
  const PageFontVerticalMetricsMap maps = doc->get_page_font_vertical_metrics_map(0);
  const auto it = maps.find("F1");
  EXPECT_NE(it, maps.end());
  return it == maps.end() ? KorFontVerticalMetrics{} : it->second;
}

TEST(VerticalMetrics, AscentAndDescent) {
  // One font, given as its fixture objects, with the ascent and descent expected for it in em
  // after all clamping.
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    float ascent, descent;
  };
  const std::string helvetica = "<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>";
  // Descriptor numbers are divided by 1000, so 718 gives 0.718. A value of 5000 gives 5, which is
  // held to 3 (and -9000 to -3). Under a Type3 matrix the box's y values are mapped, then ordered:
  // with d = -0.002, -200 and 800 become 0.4 and -1.6. Where nothing usable is found, several rows
  // expect 0.8 and -0.2, while a named standard family keeps its own pair.
  const Case cases[] = {
      {"descriptor values", {{5, helvetica}, {6, "<< /Ascent 718 /Descent -207 >>"}},
       0.718f, -0.207f},
      {"positive descent is negated", {{5, helvetica}, {6, "<< /Ascent 718 /Descent 207 >>"}},
       0.718f, -0.207f},
      {"ascent held to 3", {{5, helvetica}, {6, "<< /Ascent 5000 /Descent -9000 >>"}}, 3, -3},
      {"ascent 0: no program, family defaults", {{5, helvetica}, {6, "<< /Ascent 0 >>"}},
       0.718f, -0.207f},
      {"only /Ascent: the family's descent",
       {{5, "<< /Subtype /Type1 /BaseFont /Courier /FontDescriptor << /Ascent 800 >> >>"}},
       0.8f, -0.157f},
      {"tiny values fail the clamp",
       {{5, helvetica}, {6, "<< /Ascent 0.005 /Descent -0.004 >>"}}, 0.8f, -0.2f},
      {"Times without descriptor", {{5, "<< /Subtype /Type1 /BaseFont /ABC+Times-Bold >>"}},
       0.683f, -0.217f},
      {"Symbol", {{5, "<< /Subtype /Type1 /BaseFont /Symbol >>"}}, 0.692f, -0.241f},
      {"Dingbats", {{5, "<< /Subtype /Type1 /BaseFont /Dingbats >>"}}, 0.82f, -0.143f},
      {"missing font object", {}, 0.718f, -0.207f},
      {"Type0 takes the descendant's descriptor",
       {{5, "<< /Subtype /Type0 /BaseFont /X /DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType2 /FontDescriptor << /Ascent 900 /Descent -100 >> >>"}},
       0.9f, -0.1f},
      {"Type3 box through the font matrix",
       {{5, "<< /Subtype /Type3 /FontBBox [0 -200 1000 800] /FontMatrix [0.001 0 0 0.001 0 0] >>"}},
       0.8f, -0.2f},
      {"Type3 box through a flipped matrix",
       {{5, "<< /Subtype /Type3 /FontBBox [0 -200 1000 800] "
            "/FontMatrix [0.002 0 0 -0.002 0 0] >>"}},
       0.4f, -1.6f},
      {"Type3 box by reference, no matrix: identity",
       {{5, "<< /Subtype /Type3 /FontBBox 7 0 R >>"}, {7, "[0 -1 1 2]"}}, 2, -1},
      {"Type3 empty box", {{5, "<< /Subtype /Type3 /FontBBox [0 0 0 0] >>"}}, 0.8f, -0.2f},
      // A box without height gives way to the glyphs: one declares its box with d1, one
      // declares none and is measured by its path, one draws an image.
      {"Type3 box without height: what the glyphs declare and draw",
       {{5, "<< /Subtype /Type3 /FontBBox [0 0 1 -1] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs 7 0 R >>"},
        {7, "<< /a 8 0 R /b 9 0 R /c 10 0 R /d 11 0 R >>"},
        {8, "", true, "600 0 0 -100 500 1400 d1 0 0 m 500 2900 l f"},
        {9, "", true, "600 0 0 0 0 0 d1 0 -300 m 500 900 l f"},
        {10, "", true, "600 0 d0 q 500 0 0 1000 0 -250 cm BI /W 1 /H 1 /IM true ID \x80 EI Q"},
        {11, "", true, "600 0 0 0 0 0 d1 BT ET"}},
       1.4f, -0.3f},
      {"Type3 all-zero box: the glyphs' boxes",
       {{5, "<< /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.01 0 0 0.01 0 0] "
            "/CharProcs << /a 8 0 R >> >>"},
        {8, "", true, "60 0 0 -10 50 120 d1"}},
       1.2f, -0.1f},
      {"Type3 box written top first under a flipped matrix keeps its box",
       {{5, "<< /Subtype /Type3 /FontBBox [0 500 1000 -1500] /FontMatrix [0.001 0 0 -0.001 0 0] "
            "/CharProcs << /a 8 0 R >> >>"},
        {8, "", true, "600 0 0 0 500 300 d1"}},
       1.5f, -0.5f},
      {"Type3 box without height and no glyph says more",
       {{5, "<< /Subtype /Type3 /FontBBox [0 0 1 -1] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 8 0 R >> >>"},
        {8, "", true, "600 0 d0"}},
       0.8f, -0.2f},
      // Where the glyphs are drawn, past 3 em: a font set small under an identity matrix.
      {"Type3 identity matrix: the box as its glyphs draw it",
       {{5, "<< /Subtype /Type3 /FontBBox [0 -8 40 42] /FontMatrix [1 0 0 1 0 0] "
            "/CharProcs << /a 8 0 R >> >>"},
        {8, "", true, "40 0 0 -8 40 42 d1 0 -8 40 50 re f"}},
       42, -8},
      // A box taller than any font is cut to what the procedures draw, else to 3 em.
      {"Type3 hostile box cut to the drawn glyphs",
       {{5, "<< /Subtype /Type3 /FontBBox [0 -1e30 1000 1e30] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 8 0 R >> >>"},
        {8, "", true, "1000 0 0 -100 1000 700 d1 0 -100 1000 800 re f"}},
       0.7f, -0.1f},
      {"Type3 hostile box, nothing drawn: 3 em",
       {{5, "<< /Subtype /Type3 /FontBBox [0 -1e30 1000 1e30] /FontMatrix [0.001 0 0 0.001 0 0] "
            ">>"}},
       3, -3},
      {"Type3: the descriptor wins over the box",
       {{5, "<< /Subtype /Type3 /FontBBox [0 -500 1000 1500] /FontDescriptor << /Ascent 700 >> "
            "/FontMatrix [0.001 0 0 0.001 0 0] >>"}},
       0.7f, -0.207f},
  };
  // In the glyph row, glyph a's d1 box tops out at 1400 and b's path reaches down to -300, so
  // under 0.001 the expected 1.4 and -0.3 come from different glyphs. In the hostile row the box's
  // 1e30 scales to 1e27, and the drawn -100..700 cuts it to 0.7 and -0.1.
  for (const Case& c : cases) {
    const KorFontVerticalMetrics vm = font_metrics(c.objects);
    EXPECT_FLOAT_EQ(vm.ascent, c.ascent) << c.what;
    EXPECT_FLOAT_EQ(vm.descent, c.descent) << c.what;
  }
}

// A Type3 matrix that turns glyph space draws the glyphs across the box's x span, which an
// advance of a times the width (0 under a quarter turn) does not give.
TEST(VerticalMetrics, Type3TurnedMatrixGlyphSpan) {
  // A Type3 FontMatrix, whether it should count as turning glyph space, and the expected x span of
  // the glyphs and ascent.
  struct Case {
    const char* matrix;
    bool turned;
    float x0, x1, ascent;
  };
  // The box runs 0..1000 each way. For [0 0.001 -0.001 0], x' = -0.001·y gives -1..0 and y' =
  // 0.001·x gives the ascent 1. A shear of 0.0003 adds 0.3 at the box's top, so x runs 0..1.3. An
  // unturned matrix leaves the span at 0 and 0.
  const Case cases[] = {
      {"[0 0.001 -0.001 0 0 0]", true, -1, 0, 1},
      {"[0.001 0 0.0003 0.001 0 0]", true, 0, 1.3f, 1},
      {"[0.001 0 0 0.001 0 0]", false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const KorFontVerticalMetrics vm = font_metrics(
        {{5, std::string("<< /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix ") + c.matrix +
                 " >>"}});
    EXPECT_EQ(vm.turned_glyphs, c.turned) << c.matrix;
    EXPECT_FLOAT_EQ(vm.glyph_x0, c.x0) << c.matrix;
    EXPECT_FLOAT_EQ(vm.glyph_x1, c.x1) << c.matrix;
    EXPECT_FLOAT_EQ(vm.ascent, c.ascent) << c.matrix;
  }
}

TEST(VerticalMetrics, OutlinesOfTheProgram) {
  // metrics.ttf: hhea ascender 850 and descender -250 of 1000; glyph "tall" reaches from -300
  // to 950, so the outlines widen both.
  const std::vector<unsigned char> ttf = korvane_test::read_font_fixture("metrics.ttf");
  // Without the fixture bytes the program would be empty and the outline extent below could not be
  // reached.
  ASSERT_FALSE(ttf.empty());
  // Object 9 is a stream whose data is the font file itself; both fonts below refer to it as
  // /FontFile2.
  const FixtureObject file{9, "", true, std::string(ttf.begin(), ttf.end())};
  const KorFontVerticalMetrics vm = font_metrics(
      {{5, "<< /Subtype /TrueType /BaseFont /Metrics /FontDescriptor << /FontFile2 9 0 R >> >>"},
       file});
  // The tall glyph's 950 and -300 over 1000 units, beyond the hhea values of 0.85 and -0.25.
  EXPECT_FLOAT_EQ(vm.ascent, 0.95f);
  EXPECT_FLOAT_EQ(vm.descent, -0.3f);
  // Type3 whose box cannot be read falls to the program too.
  const KorFontVerticalMetrics type3 = font_metrics(
      {{5, "<< /Subtype /Type3 /FontBBox [0 0] /FontDescriptor << /FontFile2 9 0 R >> >>"},
       file});
  EXPECT_FLOAT_EQ(type3.ascent, 0.95f);
  EXPECT_FLOAT_EQ(type3.descent, -0.3f);
}

// A standard font without a program of its own keeps its family's extent also where a URW
// file of it can be opened: a substitute is not what the font draws. Runs in its own working
// directory: not in parallel with other tests.
TEST(VerticalMetricsSerial, SubstitutesLeaveTheFamilyExtent) {
  // The substitute font tree is built in a temporary directory and made the working directory, so
  // substitute files for the standard names can be opened from it.
  korvane_test::TempDir root;
  std::string error;
  ASSERT_TRUE(korvane_test::make_urw_font_tree(root.path(), error)) << error;
  korvane_test::WorkingDirectory cwd(root.path());
  struct Case {
    const char* base_font;
    float ascent, descent;
  };
  // Each pair is the family's own extent. Arial,Bold takes Helvetica's, and Courier keeps 0.629
  // and -0.157 even with a substitute file at hand.
  const Case cases[] = {
      {"Helvetica", 0.718f, -0.207f},
      {"Arial,Bold", 0.718f, -0.207f},
      {"Times-Bold", 0.683f, -0.217f},
      {"Courier", 0.629f, -0.157f},
      {"Symbol", 0.692f, -0.241f},
  };
  for (const Case& c : cases) {
    const KorFontVerticalMetrics vm = font_metrics(
        {{5, std::string("<< /Subtype /Type1 /BaseFont /") + c.base_font + " >>"}});
    EXPECT_FLOAT_EQ(vm.ascent, c.ascent) << c.base_font;
    EXPECT_FLOAT_EQ(vm.descent, c.descent) << c.base_font;
  }
}

TEST(VerticalMetrics, NamesFlagsAndStyle) {
  struct Case {
    const char* base;
    const char* descriptor;
    const char* font_name;
    int32_t flags;
    float weight;
    bool bold, italic, serif, mono;
  };
  // The int32 limits that out-of-range /Flags values are expected to saturate to.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Every font gets /Ascent 700, so only the name, flags and weight vary. A subset prefix such as
  // ABCDEF+ is dropped from the name. /Flags 64.9 is read as 64, and /FontWeight 1e999 as
  // infinity. A non-numeric /Flags reads as 0, leaving italic to the -Oblique in the name. Weight
  // 700 makes X bold with flags 32 alone.
  const Case cases[] = {
      {"ABCDEF+Calibri-Light", "", "Calibri-Light", 0, 400, false, false, false, false},
      {"Georgia", "", "Georgia", 0, 400, false, false, true, false},
      {"Consolas", "", "Consolas", 0, 400, false, false, true, true},
      {"Arial-BoldItalicMT", "", "Arial-BoldItalicMT", 0, 400, true, true, false, false},
      {"X", "/Flags 262178", "X", 262178, 400, true, false, true, false},
      {"X", "/Flags 32 /FontWeight 700", "X", 32, 700, true, false, true, false},
      {"X", "/Flags 64", "X", 64, 400, false, true, true, false},
      {"X", "/Flags 1", "X", 1, 400, false, false, true, true},
      // Numbers beyond int32 saturate instead of wrapping into other bits.
      {"X", "/Flags 99999999999", "X", kMax, 400, true, true, true, true},
      {"X", "/Flags -99999999999", "X", kMin, 400, false, false, true, false},
      {"X", "/Flags 64.9 /FontWeight 1e999", "X", 64, std::numeric_limits<float>::infinity(),
       true, true, true, false},
      {"Helvetica-Oblique", "/Flags /Bad", "Helvetica-Oblique", 0, 400, false, true, false, false},
      {"DejaVuSansMono", "", "DejaVuSansMono", 0, 400, false, false, false, true},
  };
  for (const Case& c : cases) {
    // The descriptor is inline, and each row's extra entries are spliced in after /Ascent.
    const std::string font = std::string("<< /Subtype /TrueType /BaseFont /") + c.base +
                             " /FontDescriptor << /Ascent 700 " + c.descriptor + " >> >>";
    const KorFontVerticalMetrics vm = font_metrics({{5, font}});
    EXPECT_EQ(vm.font_name, c.font_name) << c.base << " " << c.descriptor;
    EXPECT_EQ(vm.flags, c.flags) << c.base << " " << c.descriptor;
    EXPECT_EQ(vm.weight, c.weight) << c.base << " " << c.descriptor;
    EXPECT_EQ(vm.is_bold, c.bold) << c.base << " " << c.descriptor;
    EXPECT_EQ(vm.is_italic, c.italic) << c.base << " " << c.descriptor;
    EXPECT_EQ(vm.is_serif, c.serif) << c.base << " " << c.descriptor;
    EXPECT_EQ(vm.is_monospace, c.mono) << c.base << " " << c.descriptor;
  }
}

TEST(VerticalMetrics, PageMaps) {
  // Page 0 names object 5 twice, as F1 and F2. Page 1's /Font dictionary is itself indirect,
  // object 6, which maps G to object 5.
  auto doc = korvane_test::pages_doc(
      {"/Resources << /Font << /F1 5 0 R /F2 5 0 R >> >>", "/Resources << /Font 6 0 R >>"},
      {{5, "<< /Subtype /Type1 /BaseFont /Courier-Bold >>"}, {6, "<< /G 5 0 R >>"}});
  const PageFontVerticalMetricsMap first = doc->get_page_font_vertical_metrics_map(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first.at("F1").font_name, "Courier-Bold");
  EXPECT_TRUE(first.at("F2").is_bold && first.at("F2").is_monospace);
  EXPECT_EQ(doc->get_page_font_vertical_metrics_map(1).at("G").font_name, "Courier-Bold");
  // Pages outside 0..1, above or below, give an empty map rather than an error.
  EXPECT_TRUE(doc->get_page_font_vertical_metrics_map(2).empty());
  EXPECT_TRUE(doc->get_page_font_vertical_metrics_map(-1).empty());
  // An empty name with no flags gets the default extent, 0.718 as for Helvetica, keeps its name
  // empty and is not marked serif.
  const KorFontVerticalMetrics unnamed = standard_font_vertical_metrics("", 0);
  EXPECT_FLOAT_EQ(unnamed.ascent, 0.718f);
  EXPECT_TRUE(unnamed.font_name.empty());
  EXPECT_FALSE(unnamed.is_serif);
}

}  // namespace
}  // namespace KorExtract

namespace KorExtract {
namespace {

// The writing mode comes from the composite font's CMap; the vertical metrics from the
// descendant's /DW2 and /W2.
TEST(VerticalMetrics, WritingModeAndVerticalGlyphMetrics) {
  // One Type0 font over descendant object 6, varied by its /Encoding, by extra descendant entries
  // and by an optional embedded CMap stream.
  struct Case {
    const char* what;
    std::string encoding;       // the font's /Encoding value
    std::string descendant;     // extra entries of the descendant font
    std::string cmap_stream;    // object 7's dictionary entries, when /Encoding names it
    int wmode;
    float origin_y, advance;    // /DW2 in em
    std::vector<std::pair<int, VerticalGlyphMetrics>> glyphs;  // /W2 entries checked
  };
  // Only names ending in -V give mode 1; UniJIS-V-H stays horizontal. Without /DW2 the defaults
  // are origin 0.88 and advance -1 em. In /W2, "c [triples]" assigns consecutive CIDs, so 3 and 4
  // get one triple each, while "first last triple" gives 10 to 12 the same triple. Each number is
  // divided by 1000, so -500 becomes -0.5.
  const std::vector<Case> cases = {
      {"Identity-H", "/Identity-H", "", "", 0, 0.88f, -1, {}},
      {"Identity-V, defaults", "/Identity-V", "", "", 1, 0.88f, -1, {}},
      {"another vertical CMap", "/UniJIS-UCS2-V", "", "", 1, 0.88f, -1, {}},
      {"a name that only contains -V", "/UniJIS-V-H", "", "", 0, 0.88f, -1, {}},
      {"embedded CMap with /WMode 1", "7 0 R", "", "/Type /CMap /WMode 1", 1, 0.88f, -1, {}},
      {"embedded CMap without /WMode", "7 0 R", "", "/Type /CMap", 0, 0.88f, -1, {}},
      {"/DW2 and /W2", "/Identity-V",
       "/DW2 [800 -1200] /W2 [3 [-500 250 440 -600 300 500] 10 12 -900 450 800]", "", 1, 0.8f,
       -1.2f,
       {{3, {-0.5f, 0.25f, 0.44f}}, {4, {-0.6f, 0.3f, 0.5f}}, {10, {-0.9f, 0.45f, 0.8f}},
        {12, {-0.9f, 0.45f, 0.8f}}}},
  };
  for (const Case& c : cases) {
    std::vector<FixtureObject> objects = {
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding " + c.encoding +
                " /DescendantFonts [6 0 R] >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Mincho " + c.descendant + " >>"},
    };
    // Object 7 is added only for rows whose /Encoding refers to it; its body declares a two-byte
    // codespace.
    if (!c.cmap_stream.empty()) {
      objects.push_back({7, c.cmap_stream, true, "/CMapName /X def\n1 begincodespacerange\n"
                                                 "<0000> <FFFF>\nendcodespacerange\n"});
    }
    const KorFontVerticalMetrics vm = font_metrics(objects);
    EXPECT_EQ(vm.wmode, c.wmode) << c.what;
    EXPECT_FLOAT_EQ(vm.vertical_origin_y, c.origin_y) << c.what;
    EXPECT_FLOAT_EQ(vm.vertical_advance, c.advance) << c.what;
    for (const auto& [cid, expected] : c.glyphs) {
      // Glyph metrics must be present once a row expects /W2 entries.
      ASSERT_TRUE(vm.vertical_glyphs) << c.what;
      const auto it = vm.vertical_glyphs->find(cid);
      ASSERT_NE(it, vm.vertical_glyphs->end()) << c.what << " " << cid;
      EXPECT_FLOAT_EQ(it->second.advance, expected.advance) << c.what << " " << cid;
      EXPECT_FLOAT_EQ(it->second.origin_x, expected.origin_x) << c.what << " " << cid;
      EXPECT_FLOAT_EQ(it->second.origin_y, expected.origin_y) << c.what << " " << cid;
    }
  }
  // A simple font never writes vertically, whatever its encoding is called.
  const KorFontVerticalMetrics simple =
      font_metrics({{5, "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /Identity-V >>"}});
  EXPECT_EQ(simple.wmode, 0);
}

// /W2 entries: damaged arrays store what they can, and CIDs outside 0..0xFFFF never.
TEST(VerticalMetrics, W2ArraysAreReadWithinBounds) {
  // The text of a /W2 array and the CIDs it is expected to store.
  struct Case {
    const char* text;
    std::vector<int> cids;  // stored, ascending
  };
  // A reversed range "5 3" is stored as 3 to 5, and a negative first CID is raised to 0. A second
  // triple after 65535 would land on 65536 and is dropped. A range followed by only two numbers,
  // or an unclosed array, stores nothing.
  const std::vector<Case> cases = {
      {"[1 [-1000 500 880]]", {1}},
      {"[1 [-1000 500 880 -1000 500]]", {1}},  // an incomplete triple is left out
      {"[5 3 -1000 500 880]", {3, 4, 5}},
      {"[-2 0 -1000 500 880]", {0}},
      {"[65535 [-1000 500 880 -1000 500 880]]", {65535}},
      {"[1 2 -1000 500]", {}},
      {"[", {}},
  };
  for (const Case& c : cases) {
    VerticalGlyphMetricsMap map;
    parse_cid_vertical_metrics(c.text, map);
    std::vector<int> cids;
    // The map is copied out and sorted so the comparison does not depend on its iteration order.
    for (const auto& entry : map) cids.push_back(entry.first);
    std::sort(cids.begin(), cids.end());
    EXPECT_EQ(cids, c.cids) << c.text;
  }
  VerticalGlyphMetricsMap huge;
  // A range ending near 4e9 stores exactly 0x10000 CIDs, 0 through 65535, and stops there.
  parse_cid_vertical_metrics("[0 4000000000 -1000 500 880]", huge);
  EXPECT_EQ(huge.size(), 0x10000u);
}

}  // namespace
}  // namespace KorExtract
