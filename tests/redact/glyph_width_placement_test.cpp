// Both interpreters place glyphs by the same widths, where the renderer draws them: extraction
// gives each character its origin, and a rectangle over a word as placed there removes exactly
// that word.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "redact/page_redaction.h"
#include "support/font_files.h"
#include "support/font_fixtures.h"

namespace {

using korvane_test::FixtureObject;

std::string fixture_program(const std::string& name) {
  const std::vector<unsigned char> bytes = korvane_test::read_font_fixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  return std::string(bytes.begin(), bytes.end());
}

// The origins of the characters the page draws, in the order the content shows them.
std::vector<float> origins_x(std::shared_ptr<KorExtract::KorPdfDocument>& doc) {
  const ExtractedPage page = extract_page(doc, 0);
  std::vector<float> xs;
  for (const auto& block : page.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        if (!ch.synthetic) xs.push_back(ch.origin[0]);
      }
    }
  }
  return xs;
}

// The glyph codes the redacted content keeps, as the rewriter writes them in hex; the zone
// (x0, top, x1, bottom) is measured from the page's top left.
std::string kept_codes(KorExtract::KorPdfDocument& doc, const korvane::KorRedactZone_TopDown& zone) {
  korvane::KorRedactedForms forms;
  const auto bytes = korvane::KorvanE_RedactPage(doc, 0, {zone}, forms, nullptr);
  const std::string content(bytes.begin(), bytes.end());
  const size_t open = content.find('<');
  const size_t close = content.find('>', open);
  if (close == std::string::npos) return "no string in: " + content;
  return content.substr(open + 1, close - open - 1);
}

// The baseline lies at y 100 from the top; the rectangle spans the glyphs' height.
std::string kept_codes(KorExtract::KorPdfDocument& doc, float x0, float x1) {
  return kept_codes(doc, {x0, 92, x1, 101});
}

TEST(GlyphWidthPlacement, BothInterpretersPlaceGlyphsByTheFontWidths) {
  const std::string cid_system = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                 "/Supplement 0 >> ";
  const std::string type0 = "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H "
                            "/DescendantFonts [6 0 R] ";
  const FixtureObject metrics{9, "", true, fixture_program("metrics.ttf")};
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::string shown;          // the string operand of Tj at size 10 from x 100
    std::vector<float> origins;
    float x0, x1;               // a rectangle over the last word; none when equal
    std::string kept;
  };
  const Case cases[] = {
      // Glyph 36 of the built-in substitute is no A, and its advance is not the font's.
      {"Type0 without its program: CIDs that /W leaves out take 1000",
       {{5, type0 + "/BaseFont /ArialMT >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT " + cid_system +
                "/FontDescriptor 7 0 R /W [3 [250]] >>"},
        {7, "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 /Ascent 905 /Descent -212 "
            "/FontBBox [-665 -325 2000 1006] >>"}},
       "<0024 0025 0003 0026 0027>", {100, 110, 120, 122.5f, 132.5f}, 123, 142, "002400250003"},
      {"Type0 with its program: CIDs that /W leaves out take /DW, not the advances",
       {{5, type0 + "/BaseFont /Metrics >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Metrics " + cid_system +
                "/CIDToGIDMap /Identity /DW 800 /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /Metrics /Flags 32 /Ascent 800 /Descent -200 "
            "/FontFile2 9 0 R >>"},
        metrics},
       "<0001 0002 0001 0002>", {100, 108, 116, 124}, 116.5f, 131.5f, "00010002"},
      // Characters of their own, so that none is taken for a repeat of the one before.
      {"Type0 with /DW 0 and no /W: zero advances",
       {{5, type0 + "/BaseFont /ArialMT /ToUnicode 8 0 R >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT " + cid_system +
                "/DW 0 >>"},
        {8, "", true,
         "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
         "1 beginbfrange <0024> <0026> <0041> endbfrange\n"
         "endcmap CMapName currentdict /CMap defineresource pop end end\n"}},
       "<0024 0025 0026>", {100, 100, 100}, 0, 0, ""},
      // Without /MissingWidth the codes outside /Widths are drawn with no advance.
      {"simple font: zero entry as given, codes outside take /MissingWidth",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 66 "
            "/Widths [600 0] /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /Ascent 905 /Descent -212 "
            "/MissingWidth 400 >>"}},
       // The zone leaves the ink of the zero-width B (106.8 to 112.2) alone.
       "(AB DD)", {100, 106, 106, 110, 114}, 112.5f, 117.5f, "414220"},
      {"simple font without /MissingWidth: codes outside draw with no advance",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 65 "
            "/Widths [500] >>"}},
       "(ABA)", {100, 105, 105}, 0, 0, ""},
      {"simple font whose codes all lie above 255: /MissingWidth for every code",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 300 /LastChar 301 "
            "/Widths [900 900] /FontDescriptor << /MissingWidth 250 /Flags 32 >> >>"}},
       "(AB)", {100, 102.5f}, 0, 0, ""},
      {"a referenced /Widths entry is the number it refers to",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 67 "
            "/Widths [600 8 0 R 600] /FontDescriptor << /MissingWidth 400 /Flags 32 >> >>"},
        {8, "300"}},
       "(AB CC)", {100, 106, 109, 113, 119}, 113.5f, 124.5f, "414220"},
      // The ranges overlap: a renderer's search by halves finds M (CID 0x4D) in none, and
      // draws it 1000 wide; CID 3 and the space in the first two entries.
      {"Type0 with overlapping /W ranges: each CID as the renderer finds it",
       {{5, type0 + "/BaseFont /ArialMT >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT " + cid_system +
                "/W [32 [719] 0 180 719 200 300 500] >>"}},
       "<0003 0020 004D 004D>", {100, 107.19f, 114.38f, 124.38f}, 124.5f, 134, "00030020004D"},
      {"a font named outside the standard 14, fixed pitch: Courier's widths",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Monaco /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /Monaco /Flags 33 /Ascent 800 /Descent -200 >>"}},
       "(ii MM)", {100, 106, 112, 118, 124}, 118.5f, 129.5f, "696920"},
      {"referenced /FirstChar and /LastChar",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 8 0 R /LastChar 9 0 R "
            "/Widths [600 300] /FontDescriptor << /MissingWidth 400 /Flags 32 >> >>"},
        {8, "65"}, {9, "66"}},
       "(AB BB)", {100, 106, 109, 113, 116}, 113.5f, 118.5f, "414220"},
      {"a referenced /BaseFont names the standard font",
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont 8 0 R >>"}, {8, "/Courier"}},
       "(ii MM)", {100, 106, 112, 118, 124}, 118.5f, 129.5f, "696920"},
  };
  for (const Case& c : cases) {
    auto doc = korvane_test::pages_doc(
        {"/MediaBox [0 0 600 800] /Resources << /Font << /F1 5 0 R >> >> /Contents 30 0 R"},
        [&] {
          std::vector<FixtureObject> objects = c.objects;
          objects.push_back({30, "", true, "BT /F1 10 Tf 100 700 Td " + c.shown + " Tj ET"});
          return objects;
        }());
    ASSERT_TRUE(doc) << c.what;
    const std::vector<float> xs = origins_x(doc);
    ASSERT_EQ(xs.size(), c.origins.size()) << c.what;
    for (size_t i = 0; i < xs.size(); ++i) {
      EXPECT_NEAR(xs[i], c.origins[i], 0.01f) << c.what << ", character " << i;
    }
    if (c.x0 < c.x1) EXPECT_EQ(kept_codes(*doc, c.x0, c.x1), c.kept) << c.what;
  }
}

// A glyph is drawn where its ink is: a zone over ink that stands out of the glyph's box (a font
// whose ascent lies far below its letters, a Type3 glyph drawn past its d1 box) removes it, and
// a glyph of negative width spans from its origin over its ink, as extraction places them.
// ink_marks draws T from 0.1 to 0.5 em wide and up to 0.7 em; at 10 pt from x 100, baseline
// y 100 from the top.
TEST(GlyphWidthPlacement, ZonesOverInkOutsideTheBoxTakeTheGlyph) {
  const std::string program = fixture_program("ink_marks.cff");
  auto ink_marks = [&](const std::string& descriptor_extra, const std::string& font_extra) {
    return std::vector<FixtureObject>{
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+InkMarks /FontDescriptor 6 0 R " +
                font_extra + " >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+InkMarks /Flags 4 " + descriptor_extra +
                " /FontBBox [0 0 600 700] /FontFile3 7 0 R >>"},
        {7, "/Subtype /Type1C", true, program}};
  };
  const auto low_ascent = ink_marks("/Ascent 100 /Descent -50", "");
  const auto negative = ink_marks("/Ascent 800 /Descent -200",
                                  "/FirstChar 84 /LastChar 84 /Widths [-200]");
  const std::vector<FixtureObject> past_d1 = {
      {5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 -50 "
          "600 100] /CharProcs << /T 10 0 R >> /Encoding << /Differences [84 /T] >> /FirstChar "
          "84 /LastChar 84 /Widths [600] >>"},
      {10, "", true, "600 0 100 0 500 100 d1 100 0 500 700 re f"}};
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    korvane::KorRedactZone_TopDown zone;
    bool removed;  // the first T; the second, 100 pt right, stays
  };
  const Case cases[] = {
      {"above a box 1 pt tall, over the T's ink", low_ascent, {100, 93, 106, 96}, true},
      {"above the T's ink", low_ascent, {100, 90, 106, 92.5f}, false},
      {"above a Type3 box, over what the glyph draws past d1", past_d1, {100, 93, 106, 96}, true},
      {"right of a negative width's origin, over its ink", negative, {102, 93, 104, 99}, true},
      {"left of a negative width's origin", negative, {97, 93, 99.8f, 99}, false},
  };
  for (const Case& c : cases) {
    auto doc = korvane_test::pages_doc(
        {"/MediaBox [0 0 600 800] /Resources << /Font << /F1 5 0 R >> >> /Contents 30 0 R"},
        [&] {
          std::vector<FixtureObject> objects = c.objects;
          objects.push_back({30, "", true, "BT /F1 10 Tf 100 700 Td (T) Tj 100 0 Td (T) Tj ET"});
          return objects;
        }());
    ASSERT_TRUE(doc) << c.what;
    korvane::KorRedactedForms forms;
    const auto bytes = korvane::KorvanE_RedactPage(*doc, 0, {c.zone}, forms, nullptr);
    const std::string content(bytes.begin(), bytes.end());
    const size_t first = content.find("<54>");
    const bool both = first != std::string::npos &&
                      content.find("<54>", first + 1) != std::string::npos;
    EXPECT_EQ(!both, c.removed) << c.what << ": " << content;
  }
}

}  // namespace
