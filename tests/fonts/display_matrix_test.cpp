/*
 * Checks the six-float page display matrix built from a page's media box, crop box and rotation,
 * and the helpers that carry points, directions, rectangles and glyph quads through such a matrix.
 * Expected values are compared as bit patterns through bits and vbits, so a case fails on a
 * different sign of zero or a different last bit of a float. The letter helper fixes a 612 by 792
 * page whose two boxes are equal, so the rotation cases differ only in the rotate value.
 */
#include "fonts/display_matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using KorExtract::DisplayMatrix;
using KorExtract::PageGeometry;
using KorExtract::Rect;

// std::bit_cast keeps the exact float representation, so -0.0f and 0.0f give different numbers
// where operator== on floats would call them equal.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
// Builds expected floats from exact patterns, so a case can pin a result that a short decimal
// literal would not reproduce.
float from_bits(uint32_t b) { return std::bit_cast<float>(b); }

// Bit patterns, so that a positive zero is told from a negative one.
std::vector<uint32_t> bits(const DisplayMatrix& m) {
  // The order a, b, c, d, e, f matches the order of the expected vectors in the tests, so each
  // case's list reads directly as the matrix fields.
  return {bits(m.a), bits(m.b), bits(m.c), bits(m.d), bits(m.e), bits(m.f)};
}
std::vector<uint32_t> vbits(const std::vector<float>& v) {
  std::vector<uint32_t> out;
  for (float x : v) out.push_back(bits(x));
  return out;
}

PageGeometry geometry(Rect media, Rect crop, int rotate) { return PageGeometry{media, crop, rotate}; }
PageGeometry letter(int rotate) {
  return geometry({0, 0, 612, 792}, {0, 0, 612, 792}, rotate);
}

// At rotation 0 on letter, y is flipped and shifted by the height 792, so (0,792) maps to (0,0)
// and (0,0) maps to (0,792). The other rotations are pinned at the exact bits the code gives,
// including the small nonzero terms and translations such as 612.00006, not at ideal values.
TEST(PageDisplayMatrix, WorkedValuesForLetter) {
  const float r90 = from_bits(0xb33bbd2e), r90d = from_bits(0x333bbd2e);
  const float r180 = from_bits(0xb3bbbd2e);
  const float r270 = from_bits(0x324cde2e), r270d = from_bits(0xb24cde2e);
  struct Case {
    int rotate;
    std::vector<float> m;
  };
  const std::vector<Case> cases = {
      {0, {1, 0, 0, -1, 0, 792}},
      {90, {r90, 1, 1, r90d, 2.675137e-05f, 0}},
      {180, {-1, r180, r180, 1, 612.00006f, 5.350274e-05f}},
      {270, {r270, -1, -1, r270d, 792, 612}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(KorExtract::page_display_matrix(letter(c.rotate))), vbits(c.m))
        << "rotate " << c.rotate;
  }
}

// Each rotate is compared with the quarter turn it should act as. Values reduce modulo 360, so -90
// acts as 270, and round to the nearest multiple of 90 with halves going up, so 44 gives 0 and 45
// gives 90. The two integer extremes are pinned as well.
TEST(PageDisplayMatrix, RotationIsNormalisedAndRounded) {
  struct Case {
    int rotate, same_as;
  };
  const std::vector<Case> cases = {
      {-90, 270}, {360, 0},   {720, 0},   {-360, 0},  {44, 0},     {45, 90},
      {134, 90},  {135, 180}, {224, 180}, {225, 270}, {314, 270},  {-45, 0},
      {450, 90},  {-270, 90}, {INT_MAX, 90}, {INT_MIN, 270},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(KorExtract::page_display_matrix(letter(c.rotate))),
              bits(KorExtract::page_display_matrix(letter(c.same_as))))
        << "rotate " << c.rotate;
  }
  // 315..359 take the exact flip rather than the rounded cosine.
  for (int rotate : {315, 359, -1, -45}) {
    // Each of these reduces to a value that rounds up to 360, and it must match the unrotated
    // matrix bit for bit, not a turned matrix that only comes close to it.
    EXPECT_EQ(bits(KorExtract::page_display_matrix(letter(rotate))),
              vbits(std::vector<float>{1, 0, 0, -1, 0, 792}))
        << "rotate " << rotate;
  }
}

// Rotation is 0 throughout, so e is minus the visible box's left edge and f is its top: crop
// (50,100)-(300,400) gives e = -50 and f = 400. The crop is cut to the media box. A result
// narrower or lower than one point falls back to the media box, and an oversized media box gives a
// default whose top is 842.
TEST(PageDisplayMatrix, VisibleBox) {
  struct Case {
    const char* name;
    Rect media, crop;
    std::vector<float> m;
  };
  const std::vector<Case> cases = {
      {"crop inside media", {0, 0, 612, 792}, {50, 100, 300, 400}, {1, 0, 0, -1, -50, 400}},
      {"crop reaching outside media is cut", {0, 0, 612, 792}, {-50, -50, 700, 900},
       {1, 0, 0, -1, 0, 792}},
      // A crop box that leaves no usable box shows the media box, as the renderer draws it.
      {"no overlap shows the media box", {0, 0, 100, 100}, {200, 200, 300, 300},
       {1, 0, 0, -1, 0, 100}},
      {"half a point wide shows the media box", {0, 0, 612, 792}, {10, 10, 10.5f, 700},
       {1, 0, 0, -1, 0, 792}},
      {"media box that cannot bound a page gives the default", {0, 0, 1e9f, 1e9f},
       {0, 0, 1e9f, 1e9f}, {1, 0, 0, -1, 0, 842}},
      {"exactly one point is kept", {0, 0, 612, 792}, {0, 0, 1, 1}, {1, 0, 0, -1, 0, 1}},
      {"one point high at an offset is kept", {0, 0, 612, 792}, {5, 20, 600, 21},
       {1, 0, 0, -1, -5, 21}},
      // Boxes written by their other corners are the same boxes.
      {"media by its other corners", {612, 792, 0, 0}, {612, 792, 0, 0}, {1, 0, 0, -1, 0, 792}},
      {"crop by upper-left and lower-right", {0, 0, 612, 792}, {50, 400, 300, 100},
       {1, 0, 0, -1, -50, 400}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(KorExtract::page_display_matrix(geometry(c.media, c.crop, 0))), vbits(c.m))
        << c.name;
  }
}

// The y flip turns 20..40 into 752..772, that is 792-40 and 792-20. The corners are put back in
// order so that x0 ≤ x1 and y0 ≤ y1, whichever way round the input rectangle was written.
TEST(TransformRect, OrderedWhateverTheInputOrientation) {
  const DisplayMatrix m = KorExtract::page_display_matrix(letter(0));
  const Rect ordered = KorExtract::transform_rect(Rect{10, 20, 30, 40}, m);
  const Rect reversed = KorExtract::transform_rect(Rect{30, 40, 10, 20}, m);
  EXPECT_EQ(vbits({ordered.x0, ordered.y0, ordered.x1, ordered.y1}),
            vbits({reversed.x0, reversed.y0, reversed.x1, reversed.y1}));
  EXPECT_EQ(vbits({ordered.x0, ordered.y0, ordered.x1, ordered.y1}),
            vbits(std::vector<float>{10, 752, 30, 772}));

  // Rotation 90 swaps the axes: x' comes from y and y' from x.
  const Rect turned = KorExtract::transform_rect(Rect{10, 20, 30, 40}, {0, 1, 1, 0, 0, 0});
  // With a=0, b=1, c=1 and d=0 each corner (x,y) becomes (y,x), so (10,20)-(30,40) becomes
  // (20,10)-(40,30).
  EXPECT_EQ(vbits({turned.x0, turned.y0, turned.x1, turned.y1}),
            vbits(std::vector<float>{20, 10, 40, 30}));
}

// Results are compared with float arithmetic done in a fixed order, not with the exact real value.
TEST(TransformPoint, SinglePrecisionInItsOrder) {
  // (a*x + c*y) + e: 1e8 + 1 - 1e8 is 0 in single precision, never 1.
  const auto p = KorExtract::transform_point(1e8f, 1.0f, {1, 0, 1, 0, -1e8f, 0});
  EXPECT_EQ(p.x, 0.0f);
  // The direction loses components below the translation's rounding step.
  const DisplayMatrix m = KorExtract::page_display_matrix(letter(0));
  // The y component pinned below equals the float result of 792 - 0.8 - 792, as if the direction
  // went through the translation and back. For y = 1e-6 that gives exactly 0, because 792 - 1e-6
  // rounds to 792 in single precision.
  const auto dir = KorExtract::transform_direction(1.0f, 1e-6f, m);
  EXPECT_EQ(vbits({dir.x, dir.y}), vbits(std::vector<float>{1, 0}));
  const auto unit = KorExtract::transform_direction(0.6f, 0.8f, m);
  EXPECT_EQ(unit.x, 0.6f);
  EXPECT_EQ(unit.y, 792.0f - 0.8f - 792.0f);
}

TEST(QuadBbox, MinAndMaxOverTheFourPoints) {
  // A rotated glyph: upper-left, upper-right, lower-left, lower-right.
  const float quad[8] = {5, 10, 10, 5, 0, 5, 5, 0};
  // quad holds four x,y pairs. The box takes the minimum and maximum over them: x from {5,10,0,5}
  // and y from {10,5,5,0} give (0,0)-(10,10).
  const Rect r = KorExtract::quad_bbox(quad);
  EXPECT_EQ(vbits({r.x0, r.y0, r.x1, r.y1}), vbits(std::vector<float>{0, 0, 10, 10}));
}

}  // namespace
