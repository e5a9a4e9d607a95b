/*
 * Tests how a document works out a page's media box, crop box and rotation, reading them through
 * get_page_geometry from page trees built in memory with PdfBuilder. The cases cover inheritance
 * from ancestor /Pages nodes, indirect references to whole boxes, to single coordinates and to
 * /Rotate, and boxes that count as absent: too short, zero or sub-unit area, non-finite or beyond
 * the coordinate bound. They also check the default 0 0 595 842 for out-of-range indexes and
 * fallback pages, that a /Parent cycle ends, and that parse_box_array accepts only a bracketed
 * array of at least four numbers.
 */
#include "fonts/page_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::PdfBuilder;
using KorExtract::KorPdfDocument;
using KorExtract::PageGeometry;
using KorExtract::Rect;

// Flattens the rectangle so that EXPECT_EQ compares all four coordinates at once and prints them
// on failure.
std::vector<float> v(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// Page 10 under node 3 under root node 2; the case gives the three dictionaries' extra text.
std::shared_ptr<KorPdfDocument> tree(const std::string& root_extra, const std::string& mid_extra,
                                     const std::string& page_extra) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] " + root_extra + " >>");
  b.add_object(3, "<< /Type /Pages /Kids [10 0 R] /Parent 2 0 R " + mid_extra + " >>");
  b.add_object(10, "<< /Type /Page /Parent 3 0 R " + page_extra + " >>");
  // Objects 5, 6, 12 and 7 are not in the tree; they exist only as targets for references in the
  // cases: 5 a valid box, 6 a dictionary where an array is expected, 12 and 7 bare numbers (90 and
  // 50) for an indirect /Rotate or indirect coordinates.
  b.add_object(5, "[0 0 842 595]");
  b.add_object(6, "<< /NoArray 1 >>");
  b.add_object(12, "90");
  b.add_object(7, "50");
  b.set_root(1);
  b.write_xref_table();
  return KorPdfDocument::open_from_memory(b.bytes());
}

// Indexes -1, 1 and 1000 are all outside this one-page document, so each must give the default box
// even though page 0 carries its own /MediaBox.
TEST(PageGeometry, DefaultsForBadIndexesAndFallbackPages) {
  auto doc = tree("", "", "/MediaBox [0 0 612 792]");
  for (int index : {-1, 1, 1000}) {
    const PageGeometry g = doc->get_page_geometry(index);
    EXPECT_EQ(v(g.media_box), (std::vector<float>{0, 0, 595, 842}));
    EXPECT_EQ(v(g.crop_box), (std::vector<float>{0, 0, 595, 842}));
    EXPECT_EQ(g.rotate, 0);
  }
  // This input has no catalog or xref, only a stream object; it still counts as one page, and that
  // page gets the default box rather than the stream dictionary's own [0 0 10 10].
  auto fallback = KorPdfDocument::open_from_memory(korvane_test::to_bytes(
      "1 0 obj\n<< /MediaBox [0 0 10 10] /Length 12 >>\nstream\nBT (a) Tj ET\nendstream\nendobj\n"));
  ASSERT_EQ(fallback->count_pages(), 1u);
  EXPECT_EQ(v(fallback->get_page_geometry(0).media_box), (std::vector<float>{0, 0, 595, 842}));
}

TEST(PageGeometry, InheritanceAndBoxForms) {
  struct Case {
    const char* name;
    std::string root, mid, page;
    std::vector<float> media, crop;
    int rotate;
  };
  // Worked example for the reference case: 12 0 R resolves to 90 and 7 0 R to 50, so the media box
  // is [0 0 90 50]. A crop box that counts as absent falls back to the media box. Rotation is not
  // reduced modulo 360 (450 stays 450), yet -999 counts as absent and the root's 180 is used.
  const std::vector<Case> cases = {
      {"media only, rotation from root", "/Rotate 90", "", "/MediaBox [0 0 612 792]",
       {0, 0, 612, 792}, {0, 0, 612, 792}, 90},
      {"crop only, media from parent", "", "/MediaBox [0 0 612 792]", "/CropBox [10 10 600 780]",
       {0, 0, 612, 792}, {10, 10, 600, 780}, 0},
      {"media by reference", "", "", "/MediaBox 5 0 R", {0, 0, 842, 595}, {0, 0, 842, 595}, 0},
      {"short box is absent, parent's used", "/MediaBox [1 2 3 4]", "", "/MediaBox [0 0 612]",
       {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
      {"short box and nothing above gives default", "", "", "/MediaBox [0 0 612]",
       {0, 0, 595, 842}, {0, 0, 595, 842}, 0},
      // Keys are matched exactly: /mediabox and /cropbox are no PDF keys.
      {"lower-case keys are no boxes", "/MediaBox [0 0 300 400]", "/mediabox [0 0 100 200]",
       "/cropbox [0 0 50 50]", {0, 0, 300, 400}, {0, 0, 300, 400}, 0},
      {"upper-case key with broken array does not fall to lower case", "/MediaBox [9 9 19 19]", "",
       "/MediaBox [0 0 x 1] /mediabox [0 0 5 5]", {9, 9, 19, 19}, {9, 9, 19, 19}, 0},
      {"reference to an object without array", "", "", "/MediaBox 6 0 R", {0, 0, 595, 842},
       {0, 0, 595, 842}, 0},
      // A box without area would clip the whole page away.
      {"zero-area box is absent, parent's used", "/MediaBox [0 0 612 792]", "",
       "/MediaBox [0 0 0 0]", {0, 0, 612, 792}, {0, 0, 612, 792}, 0},
      {"zero-height box and nothing above gives default", "", "", "/MediaBox [0 0 612 0]",
       {0, 0, 595, 842}, {0, 0, 595, 842}, 0},
      {"reversed box kept as written", "", "", "/MediaBox [612 792 0 0]", {612, 792, 0, 0},
       {612, 792, 0, 0}, 0},
      {"rotate -90 kept", "", "", "/Rotate -90", {0, 0, 595, 842}, {0, 0, 595, 842}, -90},
      {"rotate 450 kept", "/Rotate 90", "", "/Rotate 450", {0, 0, 595, 842}, {0, 0, 595, 842}, 450},
      {"rotate -999 counts as absent", "/Rotate 180", "", "/Rotate -999", {0, 0, 595, 842},
       {0, 0, 595, 842}, 180},
      {"indirect rotate is followed", "", "", "/Rotate 12 0 R", {0, 0, 595, 842},
       {0, 0, 595, 842}, 90},
      {"indirect rotate to no number is absent", "/Rotate 180", "", "/Rotate 6 0 R",
       {0, 0, 595, 842}, {0, 0, 595, 842}, 180},
      {"extra numbers ignored, decimals kept", "", "", "/MediaBox [0.5 -1e1 612.25 792 7]",
       {0.5f, -10, 612.25f, 792}, {0.5f, -10, 612.25f, 792}, 0},
      // Boxes that cannot bound a page count as absent, as a box without area does.
      {"huge numbers are absent, parent's used", "/MediaBox [0 0 300 400]", "",
       "/MediaBox [0 0 1e300 -1e300]", {0, 0, 300, 400}, {0, 0, 300, 400}, 0},
      {"beyond the coordinate bound is absent", "", "", "/MediaBox [0 0 1000000000 100]",
       {0, 0, 595, 842}, {0, 0, 595, 842}, 0},
      {"not a number is absent", "", "", "/MediaBox [0 0 nan 100]", {0, 0, 595, 842},
       {0, 0, 595, 842}, 0},
      {"under a unit high is absent", "", "", "/MediaBox [0 0 300 0.5]", {0, 0, 595, 842},
       {0, 0, 595, 842}, 0},
      {"crop box without area is absent, media used", "", "",
       "/MediaBox [0 0 300 300] /CropBox [0 0 0 0]", {0, 0, 300, 300}, {0, 0, 300, 300}, 0},
      {"numbers given by reference", "", "", "/MediaBox [0 0 12 0 R 7 0 R] /CropBox [1 1 12 0 R 50]",
       {0, 0, 90, 50}, {1, 1, 90, 50}, 0},
      {"reference to no number makes the box absent", "", "", "/MediaBox [0 0 6 0 R 50]",
       {0, 0, 595, 842}, {0, 0, 595, 842}, 0},
  };
  // Each case builds a fresh document, so no cached geometry carries over from one case to the
  // next; the page count check confirms the three-level tree was read as one page.
  for (const auto& c : cases) {
    auto doc = tree(c.root, c.mid, c.page);
    ASSERT_EQ(doc->count_pages(), 1u) << c.name;
    const PageGeometry g = doc->get_page_geometry(0);
    EXPECT_EQ(v(g.media_box), c.media) << c.name;
    EXPECT_EQ(v(g.crop_box), c.crop) << c.name;
    EXPECT_EQ(g.rotate, c.rotate) << c.name;
  }
}

// Node 2 and page 3 each name the other as /Parent, so an upward walk for inherited boxes must
// stop on its own; neither gives a box, so the default is expected.
TEST(PageGeometry, ParentCycleEnds) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Parent 3 0 R >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.set_root(1);
  b.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_EQ(doc->count_pages(), 1u);
  const PageGeometry g = doc->get_page_geometry(0);
  EXPECT_EQ(v(g.media_box), (std::vector<float>{0, 0, 595, 842}));
}

TEST(ParseBoxArray, NeedsFourNumbersBetweenBrackets) {
  Rect r{1, 2, 3, 4};
  EXPECT_FALSE(KorExtract::parse_box_array("0 0 1 1", r));
  EXPECT_FALSE(KorExtract::parse_box_array("]0 0 1 1[", r));
  EXPECT_FALSE(KorExtract::parse_box_array("[0 0 1] 1", r));
  // After three failed parses r still holds its starting values, so a failure writes no partial
  // numbers.
  EXPECT_EQ(v(r), (std::vector<float>{1, 2, 3, 4}));
  // Newlines and tabs separate numbers just as spaces do.
  ASSERT_TRUE(KorExtract::parse_box_array("[ 1\n2\t3 4 ]", r));
  EXPECT_EQ(v(r), (std::vector<float>{1, 2, 3, 4}));
}

}  // namespace
