#include "extract/extract_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "extract/text_extractor.h"
#include "fonts/font_limits.h"
#include "pdf/document.h"
#include "support/font_files.h"
#include "support/font_fixtures.h"
#include "support/heap_bytes.h"
#include "support/pdf_builder.h"

namespace {

using KorExtract::KorPdfDocument;
using KorExtract::Rect;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;

std::vector<float> v(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// One page with a Helvetica font /F1 and the given content and page entries.
std::shared_ptr<KorPdfDocument> one_page(
    const std::string& content, const std::string& page_extra = "/MediaBox [0 0 612 792]") {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R " + page_extra +
                      " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes(content));
  b.add_object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                  "/Encoding /WinAnsiEncoding >>");
  b.set_root(1);
  b.write_xref_table();
  return KorPdfDocument::open_from_memory(b.bytes());
}

// An object of a fixture: a plain body, or a stream with its dictionary entries and data.
struct FixtureObject {
  int num;
  std::string text;
  bool stream = false;
  std::string data;
};

// One page with the given resources and content (object 4) and the given objects, under a
// catalog with the given extra entries.
std::shared_ptr<KorPdfDocument> page_with(const std::string& content, const std::string& resources,
                                          const std::vector<FixtureObject>& objects,
                                          const std::string& catalog_extra = "") {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " +
                      resources + " /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes(content));
  for (const FixtureObject& o : objects) {
    if (o.stream) {
      b.add_stream(o.num, o.text, to_bytes(o.data));
    } else {
      b.add_object(o.num, o.text);
    }
  }
  b.set_root(1);
  b.write_xref_table();
  return KorPdfDocument::open_from_memory(b.bytes());
}

// A ToUnicode CMap of one-byte codes: each pair is a code and its hex UTF-16 text.
std::string to_unicode_cmap(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n" +
      std::to_string(pairs.size()) + " beginbfchar\n";
  for (const auto& [code, text] : pairs) out += "<" + code + "> <" + text + ">\n";
  return out + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

std::string page_text(const ExtractedPage& page) {
  return KorExtract::KorTextExtractor().get_text(page.page);
}

std::string runtime_error_of(std::shared_ptr<KorPdfDocument>& doc, int index) {
  try {
    (void)extract_page(doc, index);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(ExtractPage, IndexOutsideThePageList) {
  auto doc = one_page("BT /F1 12 Tf (Hi) Tj ET");
  EXPECT_EQ(runtime_error_of(doc, -1), "page_index out of range");
  EXPECT_EQ(runtime_error_of(doc, 1), "page_index out of range");
  auto empty = KorPdfDocument::open_from_memory(to_bytes("%PDF-1.4\nnothing here\n"));
  ASSERT_EQ(empty->count_pages(), 0u);
  EXPECT_EQ(runtime_error_of(empty, 0), "page_index out of range");
}

TEST(ExtractPage, PageBoxAndGeometry) {
  struct Case {
    std::string media;
    std::vector<float> page_box;
  };
  const std::vector<Case> cases = {
      {"[0 0 612 792]", {0, 0, 612, 792}},
      {"[10 20 610 820]", {0, 0, 600, 800}},
  };
  for (const Case& c : cases) {
    auto doc = one_page("", "/MediaBox " + c.media + " /Rotate 90");
    const ExtractedPage page = extract_page(doc, 0);
    EXPECT_EQ(v(page.page.page_box), c.page_box) << c.media;
    EXPECT_TRUE(page.page.blocks.empty());
    EXPECT_EQ(page.geometry.rotate, 90);
    EXPECT_EQ(v(page.geometry.media_box), v(page.geometry.crop_box));
  }
}

TEST(ExtractPage, TextWithItsFontAndPosition) {
  auto doc = one_page("BT /F1 12 Tf 1 0 0 1 72 700 Tm (Hello) Tj ET");
  const ExtractedPage page = extract_page(doc, 0);
  EXPECT_EQ(page_text(page), "Hello");
  ASSERT_EQ(page.page.blocks.size(), 1u);
  const auto& chars = page.page.blocks[0].lines[0].chars;
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[0].font, "F1");
  EXPECT_FLOAT_EQ(chars[0].origin[0], 72);
  EXPECT_FLOAT_EQ(chars[0].origin[1], 700);
}

TEST(ExtractPage, MediaBoxWithAnyTwoCornersClipsLikeTheOrdinaryBox) {
  const std::string content =
      "BT /F1 12 Tf 1 0 0 1 100 100 Tm (In) Tj 1 0 0 1 700 100 Tm (Out) Tj ET";
  auto ordinary = one_page(content, "/MediaBox [0 0 612 792]");
  auto inverted = one_page(content, "/MediaBox [612 792 0 0]");
  const ExtractedPage a = extract_page(ordinary, 0);
  const ExtractedPage b = extract_page(inverted, 0);
  EXPECT_EQ(page_text(a), page_text(b));
  ASSERT_EQ(a.page.blocks.size(), 1u);
  EXPECT_EQ(page_text(a), "In");
}

// What a viewer shows is the media box cut to the crop box; a glyph is page text when it
// reaches into it past the outer tenth of its box, and by more than its descent (Helvetica at
// 12: 8.6 above the baseline, 2.5 below, a tenth 1.1).
TEST(ExtractPage, GlyphsOutsideTheVisibleBoxAreNoPageText) {
  const std::string media = "/MediaBox [0 0 612 792]";
  struct Case {
    const char* what;
    std::string boxes;
    std::string placements;  // text matrices, each followed by a string
    std::string text;
  };
  const Case cases[] = {
      {"above the top edge, its descent reaching in", media,
       "1 0 0 1 72 793 Tm (Above) Tj 1 0 0 1 72 700 Tm (In) Tj", "In"},
      {"baseline just under the top edge", media, "1 0 0 1 72 791.5 Tm (Top) Tj", "Top"},
      // The ascent of each letter reaches in, but only the L's ink: o and w stay under the edge.
      {"below the bottom edge, its ascent reaching in", media,
       "1 0 0 1 72 -7 Tm (Low) Tj 1 0 0 1 200 -8 Tm (Gone) Tj", "L"},
      {"outside the crop box", media + " /CropBox [50 50 400 600]",
       "1 0 0 1 72 500 Tm (In) Tj 1 0 0 1 72 601 Tm (Above) Tj 1 0 0 1 10 300 Tm (Left) Tj "
       "1 0 0 1 401 300 Tm (Right) Tj 1 0 0 1 72 41.3 Tm (Below) Tj",
       "In"},
      {"a crop box reaching past the media box", "/MediaBox [0 0 300 300] /CropBox [-50 -50 900 900]",
       "1 0 0 1 72 250 Tm (In) Tj 1 0 0 1 72 320 Tm (Off) Tj", "In"},
      {"a crop box beside the media box: the media box holds", "/MediaBox [0 0 300 300] "
       "/CropBox [500 500 900 900]",
       "1 0 0 1 72 250 Tm (Kept) Tj 1 0 0 1 72 320 Tm (Off) Tj", "Kept"},
  };
  for (const Case& c : cases) {
    auto doc = one_page("BT /F1 12 Tf " + c.placements + " ET", c.boxes);
    EXPECT_EQ(page_text(extract_page(doc, 0)), c.text) << c.what;
  }
}

// A negative width moves the pen back, but the glyph is drawn from its origin on: its box spans
// from the origin over its ink (ink_marks' T reaches 0.5 em), none right of it without ink.
TEST(ExtractPage, NegativeWidthsSpanFromTheOriginOverTheInk) {
  const std::vector<unsigned char> cff = korvane_test::read_font_fixture("ink_marks.cff");
  ASSERT_FALSE(cff.empty());
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    float x0, x1;  // the first character's box along the line
  };
  const Case cases[] = {
      {"a program gives the ink",
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+InkMarks /FontDescriptor 6 0 R "
            "/FirstChar 84 /LastChar 84 /Widths [-200] >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+InkMarks /Flags 4 /Ascent 800 "
            "/Descent -200 /FontFile3 7 0 R >>"},
        {7, "/Subtype /Type1C", true, std::string(cff.begin(), cff.end())}},
       100, 105},
      {"a Type3 glyph without a procedure has no ink",
       {{5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 "
            "600 700] /CharProcs << >> /Encoding << /Differences [84 /T] >> /FirstChar 84 "
            "/LastChar 84 /Widths [-200] >>"}},
       100, 100},
  };
  for (const Case& c : cases) {
    auto doc = page_with("BT /F1 10 Tf 100 700 Td (TT) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                         c.objects);
    const ExtractedPage page = extract_page(doc, 0);
    ASSERT_FALSE(page.page.blocks.empty()) << c.what;
    const auto& ch = page.page.blocks[0].lines[0].chars[0];
    EXPECT_NEAR(std::min(ch.quad[0], ch.quad[2]), c.x0, 0.01f) << c.what;
    EXPECT_NEAR(std::max(ch.quad[0], ch.quad[2]), c.x1, 0.01f) << c.what;
  }
}

// A form's /BBox clips what it draws, its text too: what it shows outside is not drawn.
TEST(ExtractPage, FormBoxesClipTheirText) {
  const std::vector<FixtureObject> font = {
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  struct Case {
    const char* what;
    std::string form_dict;
    std::string content;
    std::string text;
  };
  const std::string shows = "BT /F1 12 Tf 50 50 Td (In) Tj 350 0 Td (Out) Tj ET";
  const Case cases[] = {
      {"text beside the box", "/BBox [0 0 300 300]", "/Fm Do", "In"},
      {"the box moved by the form's matrix", "/BBox [0 0 300 300] /Matrix [1 0 0 1 -300 0]",
       "/Fm Do", ""},
      {"the box moved by the placing matrix", "/BBox [0 0 300 300]",
       "q 1 0 0 1 -350 0 cm /Fm Do Q", ""},
      {"the box turned with the form", "/BBox [0 0 300 300] /Matrix [0 1 -1 0 500 0]",
       "/Fm Do", "In"},
      {"a box that holds both", "/BBox [0 0 600 300]", "/Fm Do", "In\nOut"},
      {"no readable box: nothing clips", "/BBox [0 0 300]", "/Fm Do", "In\nOut"},
  };
  for (const Case& c : cases) {
    std::vector<FixtureObject> objects = font;
    objects.push_back({12, "/Type /XObject /Subtype /Form " + c.form_dict +
                               " /Resources << /Font << /F1 5 0 R >> >>", true, shows});
    auto doc = page_with(c.content, "<< /XObject << /Fm 12 0 R >> >>", objects);
    EXPECT_EQ(page_text(extract_page(doc, 0)), c.text) << c.what;
  }
}

// A glyph whose box an edge of the page or clip cuts is page text only when its ink reaches
// in. The program ink_marks draws T from the baseline to 0.7 em, _ up to 0.1 em, ^ from 0.6
// to 0.7 em and a period at 0.45..0.55 em of its 0.6 em advance; at
// 12 pt the font's ascent (0.8 em) reaches in from below the page wherever its ink does not.
TEST(ExtractPage, GlyphsWhoseInkLiesOutsideTheEdgeAreNoPageText) {
  const std::vector<unsigned char> cff = korvane_test::read_font_fixture("ink_marks.cff");
  ASSERT_FALSE(cff.empty());
  const std::string program(cff.begin(), cff.end());
  const std::string descriptor =
      "<< /Type /FontDescriptor /FontName /ABCDEF+InkMarks /Flags 4 /Ascent 800 /Descent -200 "
      "/FontBBox [0 0 600 700] /FontFile3 7 0 R >>";
  // The program's own encoding names the glyphs: no /Encoding.
  const std::vector<FixtureObject> simple = {
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+InkMarks /FontDescriptor 6 0 R >>"},
      {6, descriptor},
      {7, "/Subtype /Type1C", true, program}};
  // The same program under Identity-H: codes are glyph numbers (T 1, _ 2, ^ 3).
  const std::vector<FixtureObject> composite = {
      {5, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+InkMarks /Encoding /Identity-H "
          "/DescendantFonts [8 0 R] /ToUnicode 9 0 R >>"},
      {6, descriptor},
      {7, "/Subtype /CIDFontType0C", true, program},
      {8, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+InkMarks /CIDSystemInfo "
          "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R "
          "/DW 600 >>"},
      {9, "", true,
       "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n3 beginbfchar\n"
       "<0001> <0054>\n<0002> <005F>\n<0003> <005E>\nendbfchar\n"
       "endcmap CMapName currentdict /CMap defineresource pop end end\n"}};
  const std::string mark_procedures =
      "/CharProcs << /T 10 0 R /underscore 11 0 R >> /Encoding << /Differences [84 /T 95 "
      "/underscore] >> /FirstChar 84 /LastChar 95 /Widths [600 0 0 0 0 0 0 0 0 0 0 600]";
  const std::vector<FixtureObject> type3 = {
      {5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 -200 "
          "600 800] " + mark_procedures + " >>"},
      {10, "", true, "600 0 100 0 500 700 d1 100 0 400 700 re f"},
      {11, "", true, "600 0 100 0 500 100 d1 100 0 400 100 re f"}};
  // One code more than a call reads blocks of 256 for, each in its own block and drawing the
  // underscore through the CID-to-glyph table: the last glyph (U+405F, the end of the
  // ToUnicode range) is tested by its font's box alone.
  constexpr int kBlocks = static_cast<int>(KorExtract::kMaxInkBoxBlocksPerCall) + 1;
  std::string gid_table(2 * ((kBlocks - 1) * 256 + 3), '\0');
  std::vector<std::string> codes;
  for (int block = 0; block < kBlocks; ++block) {
    gid_table[2 * (block * 256 + 2) + 1] = 2;
    char code[8];
    std::snprintf(code, sizeof code, "%04X", block * 256 + 2);
    codes.push_back(code);
  }
  std::string many_blocks = "<0001";
  for (const std::string& code : codes) many_blocks += code;
  many_blocks += ">";
  std::vector<FixtureObject> table = composite;
  table[3].text.insert(table[3].text.size() - 2, " /CIDToGIDMap 13 0 R");
  table[4].data = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfchar\n"
                  "<0001> <0054>\nendbfchar\n1 beginbfrange\n<0002> <4002> <005F>\nendbfrange\n"
                  "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  table.push_back({13, "", true, gid_table});
  // The same program under a descriptor whose ascent lies far below its letters.
  std::vector<FixtureObject> low_ascent = simple;
  low_ascent[1].text = "<< /Type /FontDescriptor /FontName /ABCDEF+InkMarks /Flags 4 "
                       "/Ascent 100 /Descent -50 /FontBBox [0 0 600 700] /FontFile3 7 0 R >>";
  // Type3 glyphs drawn past their d1 box, or by a form, which its /BBox clips.
  auto type3_of = [](const std::string& font_bbox, const std::string& procedure,
                     const std::string& form_bbox) {
    return std::vector<FixtureObject>{
        {5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox " +
                font_bbox + " /CharProcs << /T 10 0 R >> /Encoding << /Differences [84 /T] >> "
                "/FirstChar 84 /LastChar 84 /Widths [600] /Resources << /XObject << /Fm 14 0 R "
                ">> >> >>"},
        {10, "", true, procedure},
        {14, "/Type /XObject /Subtype /Form /BBox " + form_bbox, true, "100 0 300 700 re f"}};
  };
  const auto past_d1 = type3_of("[0 -200 600 800]", "600 0 100 0 500 100 d1 100 0 400 700 re f",
                                "[0 0 600 700]");
  const auto by_form = type3_of("[0 -200 600 800]", "600 0 0 0 600 700 d1 /Fm Do",
                                "[0 0 600 700]");
  const auto form_cut = type3_of("[0 -200 600 800]", "600 0 0 0 600 700 d1 /Fm Do",
                                 "[0 0 600 100]");
  const auto low_font_box = type3_of("[0 -50 600 100]", "600 0 100 0 500 700 d1 100 0 400 700 re f",
                                     "[0 0 600 700]");
  // TrueType programs without glyph names: the glyph drawn is the one the renderer's table
  // and the encoding's names give (an em dash, a full-width bar at 0.25..0.3 em), not the one
  // of the code's own number (o acute, A: bars from 0.1 to 0.5 em).
  const std::vector<unsigned char> mac = korvane_test::read_font_fixture("mac_roman_unnamed.ttf");
  const std::vector<unsigned char> unicode = korvane_test::read_font_fixture("unicode_unnamed.ttf");
  ASSERT_FALSE(mac.empty() || unicode.empty());
  auto truetype = [](const std::vector<unsigned char>& program, const std::string& encoding) {
    return std::vector<FixtureObject>{
        {5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Bars /FontDescriptor 6 0 R "
            "/Encoding " + encoding + " >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+Bars /Flags 32 /Ascent 800 /Descent "
            "-200 /FontFile2 7 0 R >>"},
        {7, "", true, std::string(program.begin(), program.end())}};
  };
  const auto win_ansi_by_mac = truetype(mac, "/WinAnsiEncoding");
  const auto named_by_unicode =
      truetype(unicode, "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /emdash] >>");
  std::vector<FixtureObject> in_form = simple;
  in_form.push_back({12, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font "
                         "<< /G 5 0 R >> >>", true, "BT /G 12 Tf 1 0 0 1 72 -3 Tm (T_) Tj ET"});
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::string content;
    std::string text;
  };
  const std::string f1 = "<< /Font << /F1 5 0 R >> >>";
  const Case cases[] = {
      {"below the bottom edge: the underscore's ink stays under it", simple,
       "BT /F1 12 Tf 1 0 0 1 72 -3 Tm (T_) Tj ET", "T"},
      {"under the top edge: the circumflex's ink stays above it", simple,
       "BT /F1 12 Tf 1 0 0 1 72 786 Tm (T^_) Tj ET", "T _"},
      {"at the right edge: the period's ink lies past it", simple,
       "BT /F1 12 Tf 1 0 0 1 607 400 Tm (.) Tj ET", ""},
      {"at the edge of a clip", simple,
       "q 100 100 200 200 re W n BT /F1 12 Tf 1 0 0 1 150 97 Tm (T_) Tj ET Q", "T"},
      {"wholly inside, ink or none", simple, "BT /F1 12 Tf 1 0 0 1 72 400 Tm (T_^.) Tj ET",
       "T_^."},
      {"a composite font", composite, "BT /F1 12 Tf 1 0 0 1 72 -3 Tm <00010002> Tj ET", "T"},
      {"more blocks of codes than a font reads", table,
       "BT /F1 12 Tf 1 0 0 1 72 -3 Tm " + many_blocks + " Tj ET", "T\n\u405F"},
      {"a Type3 font's drawn boxes", type3, "BT /F1 12 Tf 1 0 0 1 72 -3 Tm (T_) Tj ET", "T"},
      // The ink is asked before the font's ascent rejects a glyph: the T's ink reaches 5.4 pt
      // above the clip's bottom edge, its box 1.2 pt.
      {"an ascent far below the letters", low_ascent,
       "q 100 100 200 200 re W n BT /F1 12 Tf 1 0 0 1 150 97 Tm (T) Tj ET Q", "T"},
      {"a Type3 /FontBBox far below the letters", low_font_box,
       "q 100 100 200 200 re W n BT /F1 12 Tf 1 0 0 1 150 97 Tm (T) Tj ET Q", "T"},
      {"a Type3 glyph drawn past its d1 box", past_d1,
       "BT /F1 12 Tf 1 0 0 1 72 -3 Tm (T) Tj ET", "T"},
      {"a Type3 glyph drawn by a form", by_form, "BT /F1 12 Tf 1 0 0 1 72 -3 Tm (T) Tj ET", "T"},
      {"a Type3 glyph's form cut by its box", form_cut, "BT /F1 12 Tf 1 0 0 1 72 -3 Tm (T) Tj ET",
       ""},
      {"WinAnsi 0x97 through a Macintosh table: the em dash reaches in", win_ansi_by_mac,
       "BT /F1 12 Tf 1 0 0 1 611 400 Tm <97> Tj ET", "\u2014"},
      {"a Differences name in a program without names: the em dash reaches in",
       named_by_unicode, "BT /F1 12 Tf 1 0 0 1 611 400 Tm (A) Tj ET", "\u2014"},
  };
  for (const Case& c : cases) {
    auto doc = page_with(c.content, f1, c.objects);
    EXPECT_EQ(page_text(extract_page(doc, 0)), c.text) << c.what;
  }
  auto form = page_with("/Fm Do", "<< /XObject << /Fm 12 0 R >> >>", in_form);
  EXPECT_EQ(page_text(extract_page(form, 0)), "T") << "a font of a form's resources";

  // A page reads the same whatever was read before: page 1 shows the glyph of the last block
  // alone, page 0 those of all the others, and the blocks page 0 read take none of page 1's.
  const auto two_pages = [&] {
    std::vector<korvane_test::FixtureObject> objects;
    for (const FixtureObject& o : table) objects.push_back({o.num, o.text, o.stream, o.data});
    std::string shown = "<";
    for (size_t k = 0; k + 1 < codes.size(); ++k) shown += codes[k];
    objects.push_back({30, "", true, "BT /F1 12 Tf 1 0 0 1 72 -3 Tm " + shown + "> Tj ET"});
    objects.push_back({31, "", true, "BT /F1 12 Tf 1 0 0 1 72 -3 Tm <0001" + codes.back() +
                                         "> Tj ET"});
    const std::string page = "/MediaBox [0 0 612 792] /Resources " + f1 + " /Contents ";
    return korvane_test::pages_doc({page + "30 0 R", page + "31 0 R"}, objects);
  };
  auto fresh = two_pages();
  const std::string alone = page_text(extract_page(fresh, 1));
  EXPECT_EQ(alone, "T");
  auto doc = two_pages();
  EXPECT_EQ(page_text(extract_page(doc, 0)), "");
  EXPECT_EQ(page_text(extract_page(doc, 1)), alone) << "page 1 after page 0";
}

// Type3 glyph boxes are where the procedures draw: a font with an identity matrix set at a
// quarter point reaches 42 units above the baseline, past 3 em; one whose matrix turns glyph
// space a quarter draws to the left of the pen, though its advance is 0.
TEST(ExtractPage, Type3GlyphBoxesWhereTheGlyphsAreDrawn) {
  struct Case {
    const char* what;
    std::string matrix, bbox, procedure, content;
    std::vector<float> first_box;  // x0 y0 x1 y1 of the first character's quad
  };
  const Case cases[] = {
      {"identity matrix at 0.24", "[1 0 0 1 0 0]", "[0 -8 40 42]",
       "40 0 0 -8 40 42 d1 0 -8 40 50 re f", "BT /T 0.24 Tf 50 50 Td (aa) Tj ET",
       {50, 50 - 8 * 0.24f, 50 + 40 * 0.24f, 50 + 42 * 0.24f}},
      {"quarter turn", "[0 0.001 -0.001 0 0 0]", "[0 0 1000 1000]",
       "40 0 0 0 1000 1000 d1 0 0 1000 1000 re f", "BT /T 20 Tf 50 50 Td (aa) Tj ET",
       {30, 50 - 0.2f * 20, 50, 70}},
  };
  for (const Case& c : cases) {
    auto doc = page_with(
        c.content, "<< /Font << /T 5 0 R >> >>",
        {{5, "<< /Type /Font /Subtype /Type3 /FontMatrix " + c.matrix + " /FontBBox " + c.bbox +
                 " /CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                 "/LastChar 97 /Widths [40] >>"},
         {6, "", true, c.procedure}});
    const ExtractedPage page = extract_page(doc, 0);
    ASSERT_FALSE(page.page.blocks.empty()) << c.what;
    const auto& ch = page.page.blocks[0].lines[0].chars[0];
    std::vector<float> box{ch.quad[0], ch.quad[1], ch.quad[0], ch.quad[1]};
    for (int i = 1; i < 4; ++i) {
      box[0] = std::min(box[0], ch.quad[2 * i]);
      box[1] = std::min(box[1], ch.quad[2 * i + 1]);
      box[2] = std::max(box[2], ch.quad[2 * i]);
      box[3] = std::max(box[3], ch.quad[2 * i + 1]);
    }
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], c.first_box[i], 1e-3) << c.what << " " << i;
  }
}

TEST(ExtractPage, FormsRunWithTheirOwnResources) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                  "<< /F1 5 0 R >> /XObject << /Fm 6 0 R >> >> /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes("BT /F1 12 Tf 72 700 Td (ab) Tj ET q 1 0 0 1 0 -100 cm /Fm Do Q "
                               "BT /F1 12 Tf 72 500 Td (ab) Tj ET"));
  b.add_object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                  "/Encoding /WinAnsiEncoding >>");
  // The form names its own F1, whose encoding turns a into Z, and draws a nested form that
  // has no resources of its own.
  b.add_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 10 0] "
                  "/Resources << /Font << /F1 7 0 R >> /XObject << /Inner 8 0 R >> >>",
               to_bytes("BT /F1 12 Tf 72 700 Td (ab) Tj ET /Inner Do"));
  b.add_object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier "
                  "/Encoding << /Differences [97 /Z] >> >>");
  b.add_stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
               to_bytes("BT /F1 12 Tf 72 650 Td (a) Tj ET"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  const ExtractedPage page = extract_page(doc, 0);
  std::string text;
  std::vector<float> x;
  for (const auto& block : page.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        if (ch.synthetic) continue;
        text += static_cast<char>(ch.unicode);
        x.push_back(ch.origin[0]);
      }
    }
  }
  EXPECT_EQ(text, "abZbZab");
  ASSERT_EQ(x.size(), 7u);
  EXPECT_FLOAT_EQ(x[2], 82);  // the form's matrix moves it by 10
  EXPECT_FLOAT_EQ(x[4], 82);
}

// Right-to-left text comes out in logical order whatever order the content placed it in. The
// font's codes: a seen, b lam-alef (one glyph, two code points), c meem, d to g the Hebrew
// letters alef to dalet, 1 to 4 the Arabic-Indic digits. Glyphs are 5.56 units wide.
TEST(ExtractPage, RightToLeftTextInLogicalOrder) {
  const std::vector<FixtureObject> font = {
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"},
      {6, "", true,
       to_unicode_cmap({{"61", "0633"}, {"62", "06440627"}, {"63", "0645"}, {"64", "05D0"},
                        {"65", "05D1"}, {"66", "05D2"}, {"67", "05D3"}, {"31", "0661"},
                        {"32", "0662"}, {"33", "0663"}, {"34", "0664"}})},
  };
  struct Case {
    const char* name;
    std::string content;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"lam-alef ligature in a word shown right to left",
       "BT /F1 10 Tf 100 700 Td (a) Tj -5.56 0 Td (b) Tj -5.56 0 Td (c) Tj ET",
       "\u0633\u0644\u0627\u0645"},
      {"two Hebrew words shown right to left keep the space between them",
       "BT /F1 10 Tf 100 700 Td (d) Tj -5.56 0 Td (e) Tj -8.56 0 Td (f) Tj -5.56 0 Td (g) Tj ET",
       "\u05D0\u05D1 \u05D2\u05D3"},
      {"Arabic-Indic digits without Arabic letters keep their order",
       "BT /F1 10 Tf 100 700 Td (1234) Tj ET", "\u0661\u0662\u0663\u0664"},
      {"a number after a word shown right to left reads left to right",
       "BT /F1 10 Tf 100 700 Td (a) Tj -5.56 0 Td (b) Tj -12.94 0 Td (12) Tj ET",
       "\u0633\u0644\u0627 \u0661\u0662"},
  };
  for (const Case& c : cases) {
    auto doc = page_with(c.content, "<< /Font << /F1 5 0 R >> >>", font);
    EXPECT_EQ(page_text(extract_page(doc, 0)), c.text) << c.name;
  }
}

// The characters of a page in stored order, without the spaces the extractor inserted.
std::string shown_chars(const ExtractedPage& page) {
  std::string out;
  for (const auto& block : page.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        if (!ch.synthetic) out += static_cast<char>(ch.unicode);
      }
    }
  }
  return out;
}

// Optional content that the default configuration turns off draws nothing: marked content
// tagged /OC with such a property, and forms whose /OC is off. Groups: 10 off by /OFF (or by
// /BaseState), 11 on; membership 12 needs both on, 13 either.
TEST(ExtractPage, OptionalContentThatIsOffIsSkipped) {
  const std::vector<FixtureObject> objects = {
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {10, "<< /Type /OCG /Name (Draft) >>"},
      {11, "<< /Type /OCG /Name (Print) >>"},
      {12, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>"},
      {13, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] >>"},
      {20, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 10 0 R", true,
       "BT /F1 10 Tf 300 700 Td (f) Tj ET"},
      {21, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 11 0 R", true,
       "BT /F1 10 Tf 300 700 Td (g) Tj ET"},
      // The form's own marked content is judged by its own /Properties.
      {22, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
           "/Resources << /Font << /F1 5 0 R >> /Properties << /P1 10 0 R >> >>", true,
       "BT /F1 10 Tf 300 700 Td /OC /P1 BDC (h) Tj EMC (i) Tj ET"},
  };
  const std::string resources =
      "<< /Font << /F1 5 0 R >> /XObject << /Off 20 0 R /On 21 0 R /Inner 22 0 R >> "
      "/Properties << /Off 10 0 R /On 11 0 R /All 12 0 R /Any 13 0 R >> >>";
  const std::string off_list = "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [10 0 R] >> >>";
  struct Case {
    const char* name;
    std::string catalog;
    std::string content;  // inside BT ... ET
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"group off", off_list, "/OC /Off BDC (a) Tj EMC (b) Tj", "b"},
      {"group on", off_list, "/OC /On BDC (a) Tj EMC (b) Tj", "ab"},
      {"nested sequences end with their own EMC", off_list,
       "/OC /Off BDC /Span << /ActualText (x) >> BDC (a) Tj EMC (b) Tj EMC (c) Tj", "c"},
      {"hidden inside visible", off_list,
       "/OC /On BDC (a) Tj /OC /Off BDC (b) Tj EMC (c) Tj EMC (d) Tj", "acd"},
      {"another tag is not optional content", off_list, "/Span /Off BDC (a) Tj EMC", "a"},
      {"membership with all on", off_list, "/OC /All BDC (a) Tj EMC", ""},
      {"membership with any on", off_list, "/OC /Any BDC (a) Tj EMC", "a"},
      {"group off by the base state", "/OCProperties << /OCGs [10 0 R 11 0 R] "
       "/D << /BaseState /OFF /ON [11 0 R] >> >>", "/OC /Off BDC (a) Tj EMC /OC /On BDC (b) Tj EMC",
       "b"},
      {"no configuration", "", "/OC /Off BDC (a) Tj EMC", "a"},
      {"forms by their /OC", off_list, "ET /Off Do /On Do BT", "g"},
      {"form drawn in hidden content", off_list, "ET /OC /On BDC /OC /Off BDC /On Do EMC EMC BT",
       ""},
      {"marked content of a form", off_list, "ET /Inner Do BT", "i"},
  };
  for (const Case& c : cases) {
    auto doc = page_with("BT /F1 10 Tf 72 700 Td " + c.content + " ET", resources, objects,
                         c.catalog);
    EXPECT_EQ(shown_chars(extract_page(doc, 0)), c.shown) << c.name;
  }
}

// Vertical writing: the glyphs of a column run down the page, one line per column, by the
// font's vertical displacement (/W2, else /DW2, else -1000) with the vertical origin at half
// the width (or /W2's) and 880 (or /DW2's) above the glyph's own origin. CIDs 1 to 5 are
// あいうえお, 1000 units wide.
TEST(ExtractPage, VerticalWritingRunsDownTheColumn) {
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "5 beginbfchar <0001> <3042> <0002> <3044> <0003> <3046> <0004> <3048> <0005> <304A>\n"
      "endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  const std::string vertical_cmap =
      "/CMapName /V def /WMode 1 def\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 begincidrange <0000> <FFFF> 0 endcidrange\n";
  struct Case {
    const char* name;
    std::string encoding;
    std::string descendant;  // extra entries
    std::string content;
    std::string text;
    std::vector<float> origins;  // x, y of each character
  };
  const std::string column = "BT /F1 10 Tf 1 0 0 1 300 700 Tm <0001000200030004> Tj ET";
  const std::vector<Case> cases = {
      {"Identity-V with the default metrics", "/Identity-V", "", column,
       "\u3042\u3044\u3046\u3048",
       {295, 700, 295, 690, 295, 680, 295, 670}},
      {"/DW2", "/Identity-V", "/DW2 [800 -1200]", column, "\u3042\u3044\u3046\u3048",
       {295, 700, 295, 688, 295, 676, 295, 664}},
      {"/W2 for one glyph", "/Identity-V", "/W2 [2 [-500 300 880]]", column,
       "\u3042\u3044\u3046\u3048", {295, 700, 297, 690, 295, 685, 295, 675}},
      {"an embedded CMap with /WMode 1", "7 0 R", "", column, "\u3042\u3044\u3046\u3048",
       {295, 700, 295, 690, 295, 680, 295, 670}},
      // The displacement -10 and the kerning -5 move down, the character spacing 2 up.
      {"kerning and character spacing move along the column", "/Identity-V", "",
       "BT /F1 10 Tf 2 Tc 1 0 0 1 300 700 Tm [<0001> 500 <0002>] Tj ET",
       "\u3042\u3044", {295, 700, 295, 687}},
      {"two columns, right to left", "/Identity-V", "",
       "BT /F1 10 Tf 1 0 0 1 300 700 Tm <000100020003> Tj 1 0 0 1 288 700 Tm <00040005> Tj ET",
       "\u3042\u3044\u3046\n\u3048\u304A",
       {295, 700, 295, 690, 295, 680, 283, 700, 283, 690}},
      {"Identity-H stays horizontal", "/Identity-H", "", column, "\u3042\u3044\u3046\u3048",
       {300, 700, 310, 700, 320, 700, 330, 700}},
  };
  for (const Case& c : cases) {
    std::vector<FixtureObject> objects = {
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding " + c.encoding +
                " /DescendantFonts [6 0 R] /ToUnicode 8 0 R >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Mincho /DW 1000 " + c.descendant +
                " >>"},
        {7, "/Type /CMap /WMode 1", true, vertical_cmap},
        {8, "", true, to_unicode},
    };
    // TJ and Tc are not Tj: the content carries its own operator.
    std::string content = c.content;
    if (content.find("] Tj") != std::string::npos) content.replace(content.find("] Tj"), 4, "] TJ");
    auto doc = page_with(content, "<< /Font << /F1 5 0 R >> >>", objects);
    const ExtractedPage page = extract_page(doc, 0);
    EXPECT_EQ(page_text(page), c.text) << c.name;
    std::vector<float> origins;
    for (const auto& block : page.page.blocks) {
      for (const auto& line : block.lines) {
        EXPECT_EQ(line.wmode, c.encoding == "/Identity-H" ? 0 : 1) << c.name;
        for (const auto& ch : line.chars) {
          origins.push_back(std::round(ch.origin[0] * 100) / 100);
          origins.push_back(std::round(ch.origin[1] * 100) / 100);
        }
      }
    }
    EXPECT_EQ(origins, c.origins) << c.name;
  }
}

TEST(ExtractPage, PagesOfOneDocumentOnManyThreads) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  const int pages = 16;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 16 /MediaBox [0 0 612 792] "
                  "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.add_object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
  for (int i = 0; i < pages; ++i) {
    b.add_object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R >>");
    b.add_stream(11 + 2 * i, "",
                 to_bytes("BT /F1 10 Tf 72 700 Td (Page " + std::to_string(i) +
                          ") Tj 0 -705 Td (Low) Tj ET"));
  }
  b.set_root(1);
  b.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_EQ(doc->count_pages(), static_cast<size_t>(pages));
  std::vector<std::string> texts(pages);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < pages; i += 8) texts[i] = page_text(extract_page(doc, i));
    });
  }
  for (auto& th : threads) th.join();
  // Low under the page edge: every thread asks the font's ink boxes at once, and only the L's
  // ink reaches in.
  for (int i = 0; i < pages; ++i) EXPECT_EQ(texts[i], "Page " + std::to_string(i) + "\n\nL");
}

// Every field of every character, floats by their bits.
std::string full_layout(const KorExtract::KorPage& page) {
  std::string out;
  char buf[64];
  auto put = [&](float f) {
    std::snprintf(buf, sizeof buf, "%a ", static_cast<double>(f));
    out += buf;
  };
  for (const auto& block : page.blocks) {
    out += "B ";
    for (const auto& line : block.lines) {
      out += "L ";
      put(line.bbox.x0), put(line.bbox.y0), put(line.bbox.x1), put(line.bbox.y1);
      out += line.join_next ? "j " : "- ";
      for (const auto& ch : line.chars) {
        out += std::to_string(ch.unicode) + "/" + std::to_string(ch.bidi) + "/" + ch.font + " ";
        for (float q : ch.quad) put(q);
        put(ch.origin[0]), put(ch.origin[1]), put(ch.size);
        out += ch.synthetic ? "s " : "c ";
      }
    }
  }
  return out;
}

// A thread keeps the interpreter's and the extractor's buffers from page to page; whatever an
// earlier page left in them, a page extracts as it does on a fresh thread.
TEST(ExtractPage, PageExtractsAlikeWhateverTheThreadExtractedBefore) {
  // The stray Q would restore a state an earlier page left saved.
  const std::string target =
      "Q BT /F1 11 Tf 72 700 Td [(Kern)-120(ed) 300 (words)] TJ ( and more) Tj ET "
      "q BT /F1 9 Tf 72 680 Td (second line) Tj ET Q /Fm Do";
  std::string long_line = "BT /F1 4 Tf 0 500 Td (";
  for (int i = 0; i < 5000; ++i) long_line += "x";
  long_line += ") Tj ET";
  std::string huge_string = "BT /F1 10 Tf 72 600 Td (";
  for (int i = 0; i < 40000; ++i) huge_string += static_cast<char>('a' + i % 26);
  huge_string += ") Tj ET";
  std::string long_array = "BT /F1 10 Tf 72 600 Td [";
  for (int i = 0; i < 3000; ++i) long_array += "(w" + std::to_string(i % 10) + ") -250 ";
  long_array += "] TJ ET";
  std::string open_states = "BT /F1 10 Tf 72 600 Td /Span << /ActualText (alt) >> BDC ";
  for (int i = 0; i < 20; ++i) open_states += "q 2 0 0 2 0 0 cm ";
  open_states += "(shown) Tj ET (left) [(over) 5 <414243>] 7 /Name";
  const std::vector<std::string> earlier = {long_line, huge_string, long_array, open_states,
                                            "/Fm Do /Fm Do"};

  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  const int pages = static_cast<int>(earlier.size()) + 1;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                      "/XObject << /Fm 6 0 R >> >> >>");
  b.add_object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.add_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                  "/Resources << /Font << /F1 5 0 R >> >>",
               to_bytes("BT /F1 8 Tf 72 100 Td [(in) 50 (form)] TJ ET q 1 0 0 1 5 5 cm"));
  for (int i = 0; i < pages; ++i) {
    b.add_object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R >>");
    b.add_stream(11 + 2 * i, "", to_bytes(i == 0 ? target : earlier[i - 1]));
  }
  b.set_root(1);
  b.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_EQ(doc->count_pages(), static_cast<size_t>(pages));

  std::string fresh;
  std::thread([&] { fresh = full_layout(extract_page(doc, 0).page); }).join();
  ASSERT_NE(fresh.find("/F1 "), std::string::npos) << fresh;
  std::vector<std::string> after(earlier.size());
  std::thread([&] {
    for (size_t i = 0; i < earlier.size(); ++i) {
      (void)extract_page(doc, static_cast<int>(i) + 1);
      after[i] = full_layout(extract_page(doc, 0).page);
    }
  }).join();
  for (size_t i = 0; i < earlier.size(); ++i) EXPECT_EQ(after[i], fresh) << "after page " << i + 1;
}

// Heap bytes still held on this thread after a page was extracted and its document closed.
size_t left_behind(const std::string& content) {
  const size_t before = korvane_test::live_heap_bytes();
  {
    auto doc = one_page(content);
    (void)extract_page(doc, 0);
  }
  return korvane_test::heap_growth(before, korvane_test::live_heap_bytes());
}

// A page with one very long line leaves no more behind than a short page does.
TEST(ExtractPage, LeavesNothingOfTheLongestLineBehind) {
  const auto shown = [](size_t n) { return "BT /F1 12 Tf (" + std::string(n, 'a') + ") Tj ET"; };
  (void)left_behind(shown(10));  // what the first extraction on a thread sets up for good
  const size_t small = left_behind(shown(100));
  const size_t large = left_behind(shown(200000));
  EXPECT_LT(large, small + (size_t(1) << 20));
}

}  // namespace
