/*
 * Tests how Type 3 glyph procedures are measured. type3_glyph_box finds a box from a d1 operator
 * that has a height, or else from the points, rectangles and images drawn through cm and q/Q.
 * type3_glyph_ink measures what a renderer would paint and follows form XObjects named in the
 * font's resources within a byte budget. Each case gives a procedure, whether anything is found,
 * and the box expected, compared as floats.
 */
#include "fonts/type3_glyph_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/font_limits.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

// Copies the procedure text byte for byte, including the NUL in the inline image data.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(Type3GlyphBoxes, BoxOfOneProcedure) {
  struct Case {
    const char* what;
    std::string procedure;
    bool found;
    Rect box;
  };
  // Built with an explicit length because the data holds a NUL byte; the scanner must pass over
  // the binary data up to EI.
  const std::string image_data = std::string("\x00\xff", 2) + " EI";
  // Worked case for cm: scaling by 2 and moving by 10 maps the 100 by 50 rectangle to
  // (10,10)-(210,110), and the union with the 5 by 5 square drawn after Q gives (0,0,210,110).
  const std::vector<Case> cases = {
      {"d1 with height", "600 0 0 -200 500 700 d1 0 0 m 900 900 l f", true, {0, -200, 500, 700}},
      {"d1 corners in either order", "600 0 500 -200 0 700 d1", true, {0, -200, 500, 700}},
      {"d1 without height: the path drawn",
       "600 0 0 0 1 -1 d1 100 -50 m 400 900 l 250 300 400 500 100 100 c h f", true,
       {100, -50, 400, 900}},
      {"curve control points count", "0 0 m 10 -20 30 40 50 0 c 60 70 80 0 v 90 -30 5 5 y S", true,
       {0, -30, 90, 70}},
      {"rectangles through cm, q and Q",
       "600 0 d0 q 2 0 0 2 10 10 cm 0 0 100 50 re f Q 0 0 5 5 re f", true, {0, 0, 210, 110}},
      {"an inline image covers its unit square",
       "600 0 d0 q 400 0 0 800 50 -100 cm BI /W 2 /H 1 /IM true ID " + image_data + " Q", true,
       {50, -100, 450, 700}},
      {"an XObject too", "q 10 0 0 20 5 5 cm /Im1 Do Q", true, {5, 5, 15, 25}},
      {"other operands pass", "[3 1] 0 d (x) 5 5 m /N 10 10 l <41> S", true, {5, 5, 10, 10}},
      {"text draws nothing measured", "600 0 0 0 0 0 d1 BT /F1 1 Tf (a) Tj ET", false, {}},
      {"unbalanced Q", "Q Q 1 2 m 3 4 l S", true, {1, 2, 3, 4}},
      {"an unclosed string ends the procedure", "1 2 m 3 4 l (abc 9 9 l", true, {1, 2, 3, 4}},
      {"too few numbers", "5 m 1 2 3 re", false, {}},
      {"coordinates beyond any glyph are left out",
       "0 0 0 0 0 1e300 d1 1e300 0 m 1 1 l 1e200 0 0 1e200 0 0 cm 1 1 l S", true, {1, 1, 1, 1}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    Rect box;
    // The box is checked only when something is found, because its contents are not specified
    // otherwise.
    EXPECT_EQ(type3_glyph_box(bytes(c.procedure), box), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(box.x0, c.box.x0) << c.what;
    EXPECT_FLOAT_EQ(box.y0, c.box.y0) << c.what;
    EXPECT_FLOAT_EQ(box.x1, c.box.x1) << c.what;
    EXPECT_FLOAT_EQ(box.y1, c.box.y1) << c.what;
  }
}

// What a procedure draws as a renderer paints it: past its d1 box, forms by what they draw
// within their /BBox (through their /Matrix), images and names without a form as unit squares.
TEST(Type3GlyphBoxes, InkOfOneProcedure) {
  const std::string form = "/Type /XObject /Subtype /Form ";
  // Forms 10 to 14 cover, in order, a matrix mapping, clipping by /BBox, drawing wholly outside
  // the box, drawing only text, and a form that calls itself; 15 is an image. For /Fm, the
  // rectangle (0,0)-(50,80) under scale 2 and x shift 10 becomes (10,0)-(110,160).
  auto doc = korvane_test::pages_doc(
      {""},
      {{10, form + "/BBox [0 0 100 100] /Matrix [2 0 0 2 10 0]", true, "0 0 50 80 re f"},
       {11, form + "/BBox [0 0 100 50]", true, "0 0 100 300 re f"},
       {12, form + "/BBox [200 200 300 300]", true, "0 0 100 100 re f"},
       {13, form + "/BBox [0 0 100 100]", true, "BT /F1 1 Tf (a) Tj ET"},
       {14, form + "/BBox [0 0 100 100] /Resources << /XObject << /Me 14 0 R >> >>", true,
        "/Me Do"},
       {15, "/Type /XObject /Subtype /Image /Width 1 /Height 1", true, "0"}});
  ASSERT_TRUE(doc);
  const std::string font = "<< /Resources << /XObject << /Fm 10 0 R /Cut 11 0 R /Off 12 0 R "
                           "/Text 13 0 R /Loop 14 0 R /Im 15 0 R >> >> >>";
  struct Case {
    const char* what;
    std::string procedure;
    bool found;
    Rect box;
  };
  const std::vector<Case> cases = {
      {"past its d1 box", "600 0 0 0 500 100 d1 0 0 500 700 re f", true, {0, 0, 500, 700}},
      {"within its d1 box: what it draws", "600 0 0 0 500 700 d1 100 0 200 300 re f", true,
       {100, 0, 300, 300}},
      {"nothing measured: its d1 box", "600 0 0 0 500 700 d1", true, {0, 0, 500, 700}},
      {"a form by what it draws, through its matrix", "/Fm Do", true, {10, 0, 110, 160}},
      {"a form cut by its box", "/Cut Do", true, {0, 0, 100, 50}},
      {"a form that draws outside its box: no ink", "600 0 0 0 500 700 d1 /Off Do", true,
       {0, 0, 500, 700}},
      {"a form that draws nothing measured: its box", "/Text Do", true, {0, 0, 100, 100}},
      {"a form that draws itself: the deepest one followed counts as its unit square",
       "/Loop Do", true, {0, 0, 1, 1}},
      {"an image: its unit square", "q 10 0 0 20 5 5 cm /Im Do Q", true, {5, 5, 15, 25}},
      {"a name without a form: its unit square", "/None Do", true, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    Rect box;
    // The full limit, so no form in these cases is skipped for size.
    size_t bytes_left = kMaxType3GlyphProcedureBytes;
    EXPECT_EQ(type3_glyph_ink(*doc, font, bytes(c.procedure), bytes_left, box), c.found)
        << c.what;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(box.x0, c.box.x0) << c.what;
    EXPECT_FLOAT_EQ(box.y0, c.box.y0) << c.what;
    EXPECT_FLOAT_EQ(box.x1, c.box.x1) << c.what;
    EXPECT_FLOAT_EQ(box.y1, c.box.y1) << c.what;
  }
  // A form past the bytes left is not followed, and stops the forms after it.
  Rect box;
  // With only 5 bytes left, x1 staying at 1 shows that neither form's content was measured: /Cut
  // drawn would reach x = 100.
  size_t bytes_left = 5;
  EXPECT_TRUE(type3_glyph_ink(*doc, font, bytes("/Fm Do /Cut Do"), bytes_left, box));
  EXPECT_EQ(bytes_left, 0u);
  EXPECT_FLOAT_EQ(box.x1, 1);
}

// Each of the 100000 saves shifts x by 1, so the first line ends at 100000 + 1 = 100001. After all
// the Q operators the second line is drawn untransformed and reaches -1, so the state saved at the
// start is the one restored.
TEST(Type3GlyphBoxes, DeepSavesAreBounded) {
  std::string procedure;
  for (int i = 0; i < 100000; ++i) procedure += "q 1 0 0 1 1 0 cm ";
  procedure += "0 0 m 1 1 l S";
  for (int i = 0; i < 100000; ++i) procedure += " Q";
  procedure += " 0 0 m -1 -1 l S";
  Rect box;
  ASSERT_TRUE(type3_glyph_box(bytes(procedure), box));
  EXPECT_FLOAT_EQ(box.x0, -1);
  EXPECT_FLOAT_EQ(box.x1, 100001);
}

}  // namespace
}  // namespace KorExtract
