#include "fonts/type3_glyph_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorExtract {
namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(Type3GlyphBoxes, BoxOfOneProcedure) {
  struct Case {
    const char* what;
    std::string procedure;
    bool found;
    Rect box;
  };
  const std::string image_data = std::string("\x00\xff", 2) + " EI";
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
    EXPECT_EQ(type3_glyph_box(bytes(c.procedure), box), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(box.x0, c.box.x0) << c.what;
    EXPECT_FLOAT_EQ(box.y0, c.box.y0) << c.what;
    EXPECT_FLOAT_EQ(box.x1, c.box.x1) << c.what;
    EXPECT_FLOAT_EQ(box.y1, c.box.y1) << c.what;
  }
}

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
