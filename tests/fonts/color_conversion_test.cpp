/*
 * Tests the colour helpers that turn PDF colour values into packed 0xRRGGBB integers: gray_to_rgb
 * and cmyk_to_rgb for device values, eval_icc_curve for ICC tone curves, components_to_rgb which
 * picks a conversion by family number and component count, and color_to_rgb which reads
 * content-stream operands under a KorColorSpaceDef. In these tables family 1 acts as gray, 2 as
 * RGB, 3 as CMYK, 4 as Lab, 5 as ICC-based, 6 as Separation, 7 as DeviceN, 8 as Indexed and 9 as
 * Pattern. Separation functions are set up through parse_function, so its Type 0 and Type 2
 * readers are exercised here too.
 */
#include "fonts/color_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "extract/operand_color.h"
#include "fonts/pdf_function.h"

namespace {

using KorExtract::cmyk_to_rgb;
using KorExtract::color_to_rgb;
using KorExtract::components_to_rgb;
using KorExtract::ContentOperand;
using KorExtract::eval_icc_curve;
using KorExtract::gray_to_rgb;
using KorExtract::IccToneCurve;
using KorExtract::KorColorSpaceDef;

// These values probe how each converter behaves on input outside 0..1 that no clamp by comparison
// alone can catch.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(GrayToRgb, TableOfCases) {
  const struct {
    float g;
    uint32_t rgb;
  } cases[] = {{0, 0x000000}, {0.5f, 0x808080}, {1, 0xFFFFFF}, {-1, 0x000000}, {2, 0xFFFFFF},
               {0.2f, 0x333333}, {kInf, 0xFFFFFF}, {-kInf, 0x000000}};
  for (const auto& c : cases) EXPECT_EQ(gray_to_rgb(c.g), c.rgb) << c.g;
  const uint32_t nan_rgb = gray_to_rgb(kNaN);  // any grey will do, as long as nothing fails
  // Multiplying the low byte by 0x010101 copies it into all three channels, so this checks only
  // that the result is some grey.
  EXPECT_EQ(nan_rgb, (nan_rgb & 0xFF) * 0x010101u);
}

// Apart from the rich-black case, the results fit each channel being 1 - min(1, ink + k) scaled
// and rounded. For example, cyan 0.2 with k 0.1 gives red 0.7, and 178.5 rounds to 0xB3. Any
// non-zero coloured ink, even 0.000002, drops out of the rich-black case.
TEST(CmykToRgb, TableOfCases) {
  const struct {
    float c, m, y, k;
    uint32_t rgb;
  } cases[] = {
      {0, 0, 0, 1, 0x231F20},        // pure black ink: the rich black
      {0, 0, 0, 0.999f, 0x231F20},   // within the tolerance
      {0, 0, 0, 0.9989f, 0x000000},  // just outside it
      {0.000002f, 0, 0, 1, 0x000000},
      {0, 0, 0, 2, 0x231F20},        // clamped first
      {1, 0, 0, 0, 0x00FFFF},
      {0, 0, 0, 0, 0xFFFFFF},
      {0.5f, 0.5f, 0.5f, 0.5f, 0x000000},
      {0.2f, 0.4f, 0.6f, 0.1f, 0xB3804C},  // blue: 1 - (0.6 + 0.1) is 0.29999995 in float
      {-1, 0, 0, 0, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmyk_to_rgb(c.c, c.m, c.y, c.k), c.rgb)
        << c.c << " " << c.m << " " << c.y << " " << c.k;
  }
}

// A curve whose first value is 1 raises v to the gamma, and a gamma of 0 acts as the identity. A
// first value of 2 interpolates the table over 0..1: with {0, 1, 0.5}, v = 0.75 lands halfway
// between entries 1 and 2 and gives 0.75. An empty table passes v through, and a single entry is
// that entry clamped to 1. Input is clamped to 0..1 first.
TEST(EvalIccCurve, TableOfCases) {
  const IccToneCurve identity;
  const IccToneCurve gamma2{1, 2.0f, {}};
  const IccToneCurve gamma0{1, 0.0f, {}};
  const IccToneCurve empty_table{2, 1.0f, {}};
  const IccToneCurve single{2, 1.0f, {1.5f}};
  const IccToneCurve table{2, 1.0f, {0.0f, 1.0f, 0.5f}};
  const struct {
    const IccToneCurve* curve;
    float v;
    float expected;
  } cases[] = {
      {&identity, 0.3f, 0.3f}, {&identity, 1.5f, 1.0f}, {&identity, -0.5f, 0.0f},
      {&gamma2, 0.5f, 0.25f},  {&gamma0, 0.5f, 0.5f},   {&empty_table, 0.4f, 0.4f},
      {&single, 0.2f, 1.0f},   {&table, 0.75f, 0.75f},  {&table, 0.25f, 0.5f},
      {&table, 1.0f, 0.5f},    {&table, 2.0f, 0.5f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(eval_icc_curve(*c.curve, c.v), c.expected) << c.v;
  // A NaN component is no index into the table.
  EXPECT_TRUE(std::isnan(eval_icc_curve(table, kNaN)));
}

// The table holds about sixteen million floats. With v = 1.0 the lookup must land on the last
// entry, set to 0.75 below, and on nothing past it.
TEST(EvalIccCurve, LongTableStaysInside) {
  // 2^24 + 4 entries: n - 1 rounds up to n as a float, which must not index past the end.
  IccToneCurve curve{2, 1.0f, std::vector<float>((1u << 24) + 4, 0.25f)};
  curve.table.back() = 0.75f;
  EXPECT_FLOAT_EQ(eval_icc_curve(curve, 1.0f), 0.75f);
}

// Sets only the family and component counts, so every other field keeps its default and takes the
// no-function, no-matrix paths.
KorColorSpaceDef space(int family, int ncomp, int alt_family = 0, int alt_ncomp = 0) {
  KorColorSpaceDef cs;
  cs.family = family;
  cs.ncomp = ncomp;
  cs.alt_family = alt_family;
  cs.alt_ncomp = alt_ncomp;
  return cs;
}

// Each case gives the family, the component values, the def whose ncomp matters for ICC, and
// whether the conversion succeeds. Gray uses the first value and ignores the rest. RGB or CMYK
// given too few values fall back to gray from the first value. Lab needs three values. An ICC def
// needs exactly ncomp values, and ncomp must be 1, 3 or 4. Families 0, 6 and up fail.
TEST(ComponentsToRgb, FamiliesByComponentCount) {
  const KorColorSpaceDef plain;
  KorColorSpaceDef icc_gray = space(5, 1), icc_rgb = space(5, 3), icc_cmyk = space(5, 4),
                   icc_two = space(5, 2);
  const struct {
    int family;
    std::vector<float> comps;
    const KorColorSpaceDef* cs;
    bool ok;
    uint32_t rgb;
  } cases[] = {
      {1, {0.5f, 9}, &plain, true, 0x808080},
      {1, {}, &plain, false, 0},
      {2, {0.2f, 0.4f, 0.6f}, &plain, true, 0x336699},
      {2, {0.2f, 0.4f}, &plain, true, 0x333333},
      {3, {0, 0, 0, 1}, &plain, true, 0x231F20},
      {3, {0.2f, 0.4f, 0.6f}, &plain, true, 0x336699},
      {3, {0.2f, 0.9f}, &plain, true, 0x333333},
      {4, {100, 0, 0}, &plain, true, 0xFFFFFF},
      {4, {50, 0}, &plain, false, 0},
      {5, {0.5f}, &icc_gray, true, 0x808080},
      {5, {0.2f, 0.4f, 0.6f}, &icc_rgb, true, 0x336699},
      {5, {0.2f, 0.4f}, &icc_rgb, false, 0},
      {5, {1, 0, 0, 0}, &icc_cmyk, true, 0x00FFFF},
      {5, {1, 0, 0}, &icc_cmyk, false, 0},
      {5, {1, 0}, &icc_two, false, 0},
      {0, {1}, &plain, false, 0},
      {6, {1}, &plain, false, 0},
      {9, {1}, &plain, false, 0},
      {42, {1}, &plain, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.family) + " with " + std::to_string(c.comps.size()));
    // The sentinel shows that a failed conversion leaves the output untouched, since 0xABCDEF is
    // never an expected result.
    uint32_t rgb = 0xABCDEF;
    EXPECT_EQ(components_to_rgb(c.family, c.comps, *c.cs, rgb), c.ok);
    EXPECT_EQ(rgb, c.ok ? c.rgb : 0xABCDEF);
  }
}

// Lab clamps L* to 0..100 and reads NaN as 100, so the NaN case comes out white.
TEST(ComponentsToRgb, Lab) {
  KorColorSpaceDef lab = space(4, 3);
  const struct {
    float l, a, b;
    uint32_t rgb;
  } cases[] = {
      {100, 0, 0, 0xFFFFFF}, {50, 0, 0, 0x777777}, {0, 0, 0, 0x000000},
      {150, 0, 0, 0xFFFFFF},  // L* above 100 is 100
      {-5, 0, 0, 0x000000},   // L* below 0 is 0
      {kNaN, 0, 0, 0xFFFFFF}, // not a number: as 100
  };
  for (const auto& c : cases) {
    uint32_t rgb = 0;
    ASSERT_TRUE(components_to_rgb(4, {c.l, c.a, c.b}, lab, rgb));
    EXPECT_EQ(rgb, c.rgb) << c.l;
  }
  // a* and b* are clamped to -128..127 before the conversion.
  uint32_t clamped = 0, at_limit = 1;
  ASSERT_TRUE(components_to_rgb(4, {60, 300, -400}, lab, clamped));
  ASSERT_TRUE(components_to_rgb(4, {60, 127, -128}, lab, at_limit));
  EXPECT_EQ(clamped, at_limit);
  // A white point with a component at or below 0 is replaced by D50.
  uint32_t d50 = 0, bad = 1, other = 2;
  ASSERT_TRUE(components_to_rgb(4, {60, 20, -30}, lab, d50));
  lab.white_point = {0.9505f, 0.0f, 1.089f};
  ASSERT_TRUE(components_to_rgb(4, {60, 20, -30}, lab, bad));
  EXPECT_EQ(bad, d50);
  lab.white_point = {0.9505f, 1.0f, 1.089f};
  ASSERT_TRUE(components_to_rgb(4, {60, 20, -30}, lab, other));
  EXPECT_NE(other, d50);
}

// Output for XYZ 1, 1, 1 is 0xFFFCFF rather than white, so the components really go through an XYZ
// to RGB step and are not copied.
TEST(ComponentsToRgb, IccMatrixAndCurves) {
  // Identity matrix and curves: the components are taken as D50 XYZ.
  KorColorSpaceDef icc = space(5, 3);
  icc.has_icc_matrix = true;
  uint32_t rgb = 0;
  ASSERT_TRUE(components_to_rgb(5, {1, 1, 1}, icc, rgb));
  EXPECT_EQ(rgb, 0xFFFCFFu);
  ASSERT_TRUE(components_to_rgb(5, {0.5f, 0.5f, 0.5f}, icc, rgb));
  EXPECT_EQ(rgb, 0xBEB9CFu);
  // A two-entry table [0, 1] on every channel is the identity too.
  for (auto& curve : icc.tone_curves) curve = IccToneCurve{2, 1.0f, {0.0f, 1.0f}};
  ASSERT_TRUE(components_to_rgb(5, {0.5f, 0.5f, 0.5f}, icc, rgb));
  EXPECT_EQ(rgb, 0xBEB9CFu);
  // Gamma 2 curves turn 0.5 into 0.25 before the matrix: the same as XYZ 0.25.
  uint32_t direct = 0;
  ASSERT_TRUE(components_to_rgb(5, {0.25f, 0.25f, 0.25f}, icc, direct));
  for (auto& curve : icc.tone_curves) curve = IccToneCurve{1, 2.0f, {}};
  ASSERT_TRUE(components_to_rgb(5, {0.5f, 0.5f, 0.5f}, icc, rgb));
  EXPECT_EQ(rgb, direct);
}

// Numbers become kind 0 operands in order. A non-empty name is appended last as a kind 1 operand,
// as a pattern name follows its components.
std::vector<ContentOperand> operands(const std::vector<double>& numbers,
                                     const std::string& name = "") {
  std::vector<ContentOperand> ops;
  for (double v : numbers) {
    ContentOperand op;
    op.kind = 0;
    op.number = v;
    ops.push_back(op);
  }
  if (!name.empty()) {
    ContentOperand op;
    op.kind = 1;
    op.name = name;
    ops.push_back(op);
  }
  return ops;
}

// parse_function fills the function fields of this copy from the dictionary text, the sample bytes
// and the given input and output counts. The check here makes a dictionary that fails to parse
// show up at the helper, not as a wrong colour later.
KorColorSpaceDef with_function(KorColorSpaceDef cs, const std::string& dict,
                               const std::vector<uint8_t>& samples = {}, int inputs = 1,
                               int outputs = 0) {
  KorExtract::parse_function(dict, samples, inputs, outputs, cs);
  EXPECT_TRUE(cs.has_function) << dict;
  return cs;
}

// Traced results: Separation into gray with no function uses 1 - tint, so 0.25 gives 0.75, which
// is 0xBF. The Type 2 CMYK case at 0.5 yields (0, 0.25, 0.5, 0), which gives 0xFF, 0xBF, 0x80. The
// sampled case at 0.25 interpolates to (0.75, 0, 0.25), which gives 0xBF, 0x00, 0x40. Where a
// function is unread or cannot be evaluated, the cases show fallbacks to the alternate's
// no-function rule or to the first value as gray: 0.3 gives 0x4D.
TEST(ColorToRgb, TableOfCases) {
  const KorColorSpaceDef none = space(0, 0);
  const KorColorSpaceDef gray = space(1, 1);
  const KorColorSpaceDef cmyk = space(3, 4);
  const KorColorSpaceDef sep_cmyk = space(6, 1, 3, 4);
  const KorColorSpaceDef sep_gray = space(6, 1, 1, 1);
  const KorColorSpaceDef sep_rgb_exp = with_function(
      space(6, 1, 2, 3), "<< /FunctionType 2 /C0 [1 1 1] /C1 [1 0 0] >>", {}, 1, 3);
  // Type 2 into CMYK ink: tint t gives (0, t/2, t, 0).
  const KorColorSpaceDef sep_cmyk_exp = with_function(
      space(6, 1, 3, 4), "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] >>", {},
      1, 4);
  // Type 0 into RGB: samples (255, 0, 0) then (0, 0, 255).
  const KorColorSpaceDef sep_rgb_sampled = with_function(
      space(6, 1, 2, 3), "<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1] >>",
      {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}, 1, 3);
  // No alternate family: the output count decides (1 gray, 3 RGB, 4 CMYK, 2 nothing).
  const KorColorSpaceDef sep_by_count3 =
      with_function(space(6, 1), "<< /FunctionType 2 /C0 [0 0 0] /C1 [0.2 0.4 0.6] >>");
  const KorColorSpaceDef sep_by_count2 =
      with_function(space(6, 1), "<< /FunctionType 2 /C0 [0 0] /C1 [0.2 0.4] >>");
  // Infinite output (t = 0 with a negative exponent) reaches the byte rule, not a failure.
  const KorColorSpaceDef sep_inf =
      with_function(space(6, 1, 1, 1), "<< /FunctionType 2 /N -1 /C0 [0] /C1 [1] >>");
  // DeviceN with two inputs and a sampled function of two inputs: never evaluated.
  const KorColorSpaceDef devn_two =
      with_function(space(7, 2, 3, 4), "<< /FunctionType 0 /Size [2 2] /BitsPerSample 8 >>",
                    std::vector<uint8_t>(16, 0), 2, 4);
  // Stitching and calculator functions are not read: the fallbacks apply.
  KorColorSpaceDef sep_type3 = space(6, 1, 3, 4);
  KorExtract::parse_function("<< /FunctionType 3 /Functions [] /Bounds [] /Encode [] >>", {}, 1,
                             4, sep_type3);
  KorColorSpaceDef sep_type4 = space(6, 1, 2, 3);
  KorExtract::parse_function("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", {}, 1,
                             3, sep_type4);
  const KorColorSpaceDef indexed_rgb = space(8, 1, 2, 3);
  const KorColorSpaceDef pattern_rgb = space(9, 3, 2, 3);
  const KorColorSpaceDef pattern = space(9, 0);
  const KorColorSpaceDef icc_plain_rgb = space(5, 3);
  const KorColorSpaceDef icc_plain_cmyk = space(5, 4);
  const KorColorSpaceDef icc_odd = space(5, 2);

  const struct {
    const char* what;
    const KorColorSpaceDef* cs;
    std::vector<double> numbers;
    std::string name;
    uint32_t rgb;
  } cases[] = {
      {"gray", &gray, {0.5}, "", 0x808080},
      {"cmyk", &cmyk, {0, 0, 0, 1}, "", 0x231F20},
      {"separation cmyk, no function, full tint", &sep_cmyk, {1}, "", 0x231F20},
      {"separation cmyk, no function, no tint", &sep_cmyk, {0}, "", 0xFFFFFF},
      {"separation gray, no function", &sep_gray, {0.25}, "", 0xBFBFBF},
      {"separation rgb, type 2, full tint", &sep_rgb_exp, {1}, "", 0xFF0000},
      {"separation rgb, type 2, no tint", &sep_rgb_exp, {0}, "", 0xFFFFFF},
      {"separation cmyk, type 2, half tint", &sep_cmyk_exp, {0.5}, "", 0xFFBF80},
      {"separation rgb, type 0, quarter tint", &sep_rgb_sampled, {0.25}, "", 0xBF0040},
      {"separation by output count 3", &sep_by_count3, {1}, "", 0x336699},
      {"separation by output count 2: the tint as gray", &sep_by_count2, {0.2}, "", 0x333333},
      {"separation, infinite output", &sep_inf, {0}, "", 0xFFFFFF},
      {"devicen, two-input function", &devn_two, {0.3, 0.7}, "", 0x4D4D4D},
      {"separation cmyk, type 3 not read", &sep_type3, {1}, "", 0x231F20},
      {"separation rgb, type 4 not read", &sep_type4, {0.4}, "", 0x666666},
      {"indexed rgb, index 0", &indexed_rgb, {0}, "", 0x000000},
      {"indexed rgb, index 5", &indexed_rgb, {5}, "", 0xFFFFFF},
      {"pattern over rgb", &pattern_rgb, {1, 0, 0}, "P0", 0xFF0000},
      {"pattern without underlying space", &pattern, {0.2, 0.4, 0.6}, "", 0x336699},
      {"icc rgb without matrix", &icc_plain_rgb, {1, 0, 0}, "", 0xFF0000},
      {"icc cmyk without matrix", &icc_plain_cmyk, {0, 0, 0, 1}, "", 0x231F20},
      {"icc with two components", &icc_odd, {0.2, 0.9}, "", 0x333333},
      {"no space, four components", &none, {0.1, 0.2, 0.3, 0.4}, "", 0x80664C},
      {"no space, three components", &none, {0.2, 0.4, 0.6}, "", 0x336699},
      {"no space, one component", &none, {0.5}, "", 0x808080},
      {"no space, two components", &none, {0.5, 0.1}, "", 0x808080},
      {"a number beyond float's range", &gray, {1e300}, "", 0xFFFFFF},
      {"a negative one", &gray, {-1e300}, "", 0x000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case here writes a colour, so the sentinel never survives into a passing expectation.
    uint32_t rgb = 0x123456;
    color_to_rgb(*c.cs, operands(c.numbers, c.name), rgb);
    EXPECT_EQ(rgb, c.rgb);
  }
}

// A pattern name with no numbers and a lone string operand, kind 2, both leave the current colour
// as it was.
TEST(ColorToRgb, WithoutNumbersTheColourStays) {
  uint32_t rgb = 0x123456;
  color_to_rgb(space(9, 3, 2, 3), operands({}, "P0"), rgb);
  EXPECT_EQ(rgb, 0x123456u);
  ContentOperand text;
  text.kind = 2;
  text.bytes = {'1'};
  color_to_rgb(space(1, 1), {text}, rgb);
  EXPECT_EQ(rgb, 0x123456u);
}

}  // namespace
