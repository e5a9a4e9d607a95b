#include "fonts/pdf_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdf/limits.h"
#include "support/font_fixtures.h"

namespace {

using KorExtract::eval_pdf_function;
using KorExtract::KorColorSpaceDef;
using KorExtract::load_function_object;
using KorExtract::parse_function;
using Floats = std::vector<float>;

std::vector<uint8_t> hex(const std::string& digits) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

KorColorSpaceDef read(const std::string& dict, const std::vector<uint8_t>& samples = {},
                      int inputs = 1, int outputs = 0) {
  KorColorSpaceDef cs;
  parse_function(dict, samples, inputs, outputs, cs);
  return cs;
}

TEST(ParseFunction, ExponentialDefaultsAndWidening) {
  KorColorSpaceDef cs = read("<< /FunctionType 2 >>", {}, 1, 3);
  ASSERT_TRUE(cs.has_function);
  EXPECT_EQ(cs.function_type, 2);
  EXPECT_EQ(cs.function_inputs, 1);
  EXPECT_EQ(cs.function_outputs, 3);
  EXPECT_EQ(cs.c0, (Floats{0, 0, 0}));
  EXPECT_EQ(cs.c1, (Floats{1, 1, 1}));
  EXPECT_EQ(cs.exponent, 1.0f);
  EXPECT_EQ(cs.domain, (Floats{0, 1}));

  // A short array repeats its last value; a long one keeps its values.
  cs = read("<< /FunctionType 2 /C0 [0.2] /C1 [1 0.5 0.25 9] /N 3 /Range [0 1] >>", {}, 1, 3);
  EXPECT_EQ(cs.c0, (Floats{0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(cs.c1, (Floats{1, 0.5f, 0.25f, 9}));
  EXPECT_EQ(cs.exponent, 3.0f);
  EXPECT_EQ(cs.range, (Floats{0, 1}));

  // Without a count from the caller the longer array decides.
  cs = read("<< /FunctionType 2 /C0 [0 0] /C1 [1 1 1] /N (x) >>", {}, 1, 0);
  EXPECT_EQ(cs.function_outputs, 3);
  EXPECT_EQ(cs.c0, (Floats{0, 0, 0}));
  EXPECT_EQ(cs.exponent, 1.0f);
}

TEST(ParseFunction, WhatIsNotReadLeavesTheSpaceUntouched) {
  const std::string ok_samples = "00000000FFFFFFFF";
  const struct {
    std::string dict;
    std::string samples;
  } cases[] = {
      {"<< /FunctionType 2.0 >>", ""},
      {"<< /FunctionType 2 0 R >>", ""},
      {"<< /FunctionType 99999999999 >>", ""},
      {"<< /FunctionType 3 /Functions [] >>", ""},
      {"<< /FunctionType 4 /Domain [0 1] >>", ""},
      {"<< /Type 2 >>", ""},
      {"", ""},
      // Sampled: bad sizes, bad bit widths, too few sample bytes.
      {"<< /FunctionType 0 /Size [0] /BitsPerSample 8 >>", ok_samples},
      {"<< /FunctionType 0 /Size 2 /BitsPerSample 8 >>", ok_samples},
      {"<< /FunctionType 0 /Size [x] /BitsPerSample 8 >>", ok_samples},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 0 >>", ok_samples},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 33 >>", ok_samples},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8.0 >>", ok_samples},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1 0 1] >>",
       "00000000FFFFFF"},
      // Sizes whose product overflows 64 bits, or whose bit count would wrap to 32 bits.
      {"<< /FunctionType 0 /Size [2147483647 2147483647 2147483647] /BitsPerSample 1 >>",
       ok_samples},
      {"<< /FunctionType 0 /Size [1824726041 631832658] /BitsPerSample 16 >>", ok_samples},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    KorColorSpaceDef cs;
    cs.family = 6;
    parse_function(c.dict, hex(c.samples), 1, 4, cs);
    EXPECT_FALSE(cs.has_function);
    EXPECT_EQ(cs.function_type, -1);
    EXPECT_EQ(cs.family, 6);
  }
}

TEST(ParseFunction, SampledCountsAndDefaults) {
  // The Range sets the number of outputs, whatever the caller expected; extra bytes dropped.
  KorColorSpaceDef cs =
      read("<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1] >>",
           hex("00000000FFFFFFFF00"), 1, 4);
  ASSERT_TRUE(cs.has_function);
  EXPECT_EQ(cs.function_outputs, 3);
  EXPECT_EQ(cs.samples.size(), 6u);
  EXPECT_EQ(cs.decode, (Floats{0, 1, 0, 1, 0, 1}));  // the Range
  EXPECT_EQ(cs.encode, (Floats{0, 1}));
  EXPECT_TRUE(cs.c0.empty());

  // Without Range: the caller's count, Decode pairs (0, 1); Domain and Encode per input.
  cs = read("<< /FunctionType 0 /Size [4 3] /BitsPerSample 4 /Domain [0 1] >>", hex("000000000000"), 2,
            0);
  ASSERT_TRUE(cs.has_function);
  EXPECT_EQ(cs.function_inputs, 2);
  EXPECT_EQ(cs.function_outputs, 1);
  EXPECT_EQ(cs.domain, (Floats{0, 1, 0, 1}));
  EXPECT_EQ(cs.encode, (Floats{0, 3, 0, 2}));
  EXPECT_EQ(cs.decode, (Floats{0, 1}));
  std::vector<float> out;
  EXPECT_FALSE(eval_pdf_function(cs, 0.5f, out));  // two inputs: never evaluated

  // A caller asking for more components than any colour space has gets no function.
  const int too_many = KorExtract::limits::kMaxFunctionArity + 1;
  EXPECT_FALSE(read("<< /FunctionType 2 >>", {}, 1, too_many).has_function);
}

struct EvalCase {
  std::string dict;
  std::string samples;
  int outputs;
  float x;
  bool ok;
  Floats expected;
};

TEST(EvalPdfFunction, TableOfCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const EvalCase cases[] = {
      // Exponential: the exponent applies to the normalised input.
      {"<< /FunctionType 2 /Domain [0 2] /N 2 /C0 [0] /C1 [1] >>", "", 1, 1.0f, true, {0.25f}},
      {"<< /FunctionType 2 /Domain [0 2] /N 2 /C0 [0] /C1 [1] >>", "", 1, 5.0f, true, {1.0f}},
      {"<< /FunctionType 2 /Domain [0 2] /N 0 /C0 [0] /C1 [1] >>", "", 1, 1.0f, true, {0.5f}},
      {"<< /FunctionType 2 /C0 [1 1 1] /C1 [1 0 0] >>", "", 3, 1.0f, true, {1, 0, 0}},
      {"<< /FunctionType 2 /C0 [0.2 0.4] /C1 [1 0] /Range [0.3 0.5 0.1 0] >>", "", 2, 0.0f, true,
       {0.3f, 0.1f}},  // a reversed Range pair clamps the right way round
      {"<< /FunctionType 2 /Domain [1 0] /C0 [0] /C1 [1] >>", "", 1, 0.25f, true, {0.75f}},
      {"<< /FunctionType 2 /Domain [0.5 0.5] /C0 [0.1] /C1 [1] >>", "", 1, 0.9f, true, {0.1f}},
      // Sampled, 8 bits, four outputs.
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1 0 1] >>",
       "00000000FFFFFFFF", 4, 0.5f, true, {0.5f, 0.5f, 0.5f, 0.5f}},
      // 4 bits with a Decode: samples 0, 8, 15; x 0.25 lies halfway between the first two.
      {"<< /FunctionType 0 /Size [3] /BitsPerSample 4 /Decode [0 10] >>", "08F0", 1, 0.25f, true,
       {10.0f * (8.0f / 15.0f) * 0.5f}},
      {"<< /FunctionType 0 /Size [3] /BitsPerSample 4 /Decode [0 10] >>", "08F0", 1, 1.0f, true,
       {10.0f}},
      // 12 bits across byte boundaries, two outputs: (000, FFF) then (800, 001).
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 12 /Range [0 1 0 1] >>", "000FFF800001", 2,
       1.0f, true, {2048.0f / 4095.0f, 1.0f / 4095.0f}},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 32 >>", "FFFFFFFF00000000", 1, 0.25f, true,
       {0.75f}},
      // A reversed Encode runs through the table backwards.
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Encode [1 0] >>", "00FF", 1, 0.0f, true,
       {1.0f}},
      // One sample: no neighbour to interpolate with.
      {"<< /FunctionType 0 /Size [1] /BitsPerSample 8 >>", "80", 1, 0.7f, true,
       {128.0f / 255.0f}},
      // NaN never becomes a table index: through the input or through the Encode.
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 >>", "00FF", 1, nan, false, {}},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Encode [nan 1] >>", "00FF", 1, 0.5f,
       false, {}},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Encode [inf -inf] >>", "00FF", 1, 0.5f,
       false, {}},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.dict + " at " + std::to_string(c.x));
    const KorColorSpaceDef cs = read(c.dict, hex(c.samples), 1, c.outputs);
    ASSERT_TRUE(cs.has_function);
    std::vector<float> out;
    ASSERT_EQ(eval_pdf_function(cs, c.x, out), c.ok);
    if (!c.ok) continue;
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t k = 0; k < out.size(); ++k) EXPECT_FLOAT_EQ(out[k], c.expected[k]) << k;
  }
}

TEST(EvalPdfFunction, OneBitSamplesAndUnevaluableValues) {
  // Bits 1 0 1 1 0 0 0 0: x = 3/7 lands on the fourth sample.
  const KorColorSpaceDef cs = read("<< /FunctionType 0 /Size [8] /BitsPerSample 1 >>", hex("B0"));
  std::vector<float> out;
  ASSERT_TRUE(eval_pdf_function(cs, 3.0f / 7.0f, out));
  EXPECT_NEAR(out[0], 1.0f, 1e-5f);
  ASSERT_TRUE(eval_pdf_function(cs, 1.0f / 7.0f, out));
  EXPECT_NEAR(out[0], 0.0f, 1e-5f);

  // An exponent that makes t^p infinite (t = 0, p < 0) gives a value, not a failure.
  const KorColorSpaceDef inverse = read("<< /FunctionType 2 /N -1 /C0 [0] /C1 [1] >>");
  ASSERT_TRUE(eval_pdf_function(inverse, 0.0f, out));
  EXPECT_TRUE(std::isinf(out[0]));
  // Near t = 0 the power leaves float's range before it becomes infinite in double.
  const KorColorSpaceDef steep = read("<< /FunctionType 2 /N -5 /C0 [0] /C1 [1] >>");
  ASSERT_TRUE(eval_pdf_function(steep, 1e-10f, out));
  EXPECT_TRUE(std::isinf(out[0]));

  // Hand-made values that the reader never produces are refused, not read past.
  KorColorSpaceDef broken = cs;
  broken.bits_per_sample = 40;
  EXPECT_FALSE(eval_pdf_function(broken, 0.5f, out));
  broken = cs;
  broken.function_outputs = 1 << 30;
  EXPECT_FALSE(eval_pdf_function(broken, 1.0f, out));
  broken = cs;
  broken.function_type = 4;
  EXPECT_FALSE(eval_pdf_function(broken, 0.5f, out));
  EXPECT_FALSE(eval_pdf_function(KorColorSpaceDef(), 0.5f, out));
}

TEST(LoadFunctionObject, ReferencesInlineDictionariesAndTheRest) {
  using korvane_test::FixtureObject;
  const std::string sampled_dict =
      "/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1 0 1]";
  auto doc = korvane_test::pages_doc(
      {""}, {
                FixtureObject{10, sampled_dict, true, std::string("\0\0\0\0\xff\xff\xff\xff", 8),
                              true},
                FixtureObject{11, "<< /FunctionType 2 /C0 [0] /C1 [0.5] >>"},
                FixtureObject{12, sampled_dict, true, std::string("\0\0\0\0\xff\xff\xff", 7)},
                FixtureObject{13, "[10 0 R 11 0 R]"},
            });
  ASSERT_TRUE(doc);
  const struct {
    std::string value;
    int depth;
    int type;  // -1: no function
  } cases[] = {
      {"10 0 R", 0, 0},     // sampled, its stream decoded
      {" 11 0 R ", 10, 2},  // a plain dictionary object, at the deepest level still read
      {"12 0 R", 0, -1},    // sampled with one byte too few
      {"13 0 R", 0, -1},    // an array of functions
      {"[10 0 R 11 0 R]", 0, -1},
      {"/Identity", 0, -1},
      {"99 0 R", 0, -1},
      {"<< /FunctionType 2 /C1 [1 0 0 0] >>", 0, 2},
      {"<< " + sampled_dict + " >>", 0, -1},  // inline: no sample bytes
      {"11 0 R", KorExtract::limits::kMaxColorSpaceDepth, -1},
      {"", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    KorColorSpaceDef cs;
    load_function_object(c.value, doc.get(), 1, 4, cs, c.depth);
    EXPECT_EQ(cs.has_function, c.type >= 0);
    EXPECT_EQ(cs.function_type, c.type);
  }
  KorColorSpaceDef cs;
  load_function_object("10 0 R", doc.get(), 1, 4, cs, 0);
  std::vector<float> out;
  ASSERT_TRUE(eval_pdf_function(cs, 1.0f, out));
  EXPECT_EQ(out, (Floats{1, 1, 1, 1}));

  // Without a document a reference is not followed.
  KorColorSpaceDef none;
  load_function_object("11 0 R", nullptr, 1, 1, none, 0);
  EXPECT_FALSE(none.has_function);
}

}  // namespace
