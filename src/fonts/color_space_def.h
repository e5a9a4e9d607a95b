// A resolved colour space: what converting its colours to RGB needs, as a plain value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/font_value_maps.h"  // PageColorSpaceMap

namespace KorExtract {

// Family codes of KorColorSpaceDef::family and alt_family.
enum ColorFamily : int32_t {
  kFamilyNone = 0,
  kFamilyGray = 1,
  kFamilyRGB = 2,
  kFamilyCMYK = 3,
  kFamilyLab = 4,
  kFamilyICC = 5,
  kFamilySeparation = 6,
  kFamilyDeviceN = 7,
  kFamilyIndexed = 8,
  kFamilyPattern = 9,
};

struct IccToneCurve {
  int32_t type = 0;  // 0 identity, 1 gamma, 2 table
  float gamma = 1.0f;
  std::vector<float> table;  // values 0..1
};

struct KorColorSpaceDef {
  int32_t family = kFamilyNone;
  // Separation and DeviceN: the alternate space; Indexed: the base; Pattern: the underlying.
  int32_t alt_family = kFamilyNone;
  int32_t alt_ncomp = 0;
  int32_t ncomp = 0;

  // Tint transform (pdf_function.h); nothing below is used while has_function is false.
  bool has_function = false;
  int32_t function_type = -1;  // 0 sampled, 2 exponential
  int32_t function_inputs = 0;
  int32_t function_outputs = 0;
  float exponent = 1.0f;
  std::vector<float> domain;  // two values per input
  std::vector<float> range;   // two values per output; may be empty
  std::vector<float> c0;
  std::vector<float> c1;
  std::vector<int32_t> size;  // samples along each input
  int32_t bits_per_sample = 0;
  std::vector<float> encode;
  std::vector<float> decode;
  std::vector<uint8_t> samples;  // packed, big-endian bit fields

  std::array<float, 3> white_point{0.9642f, 1.0f, 0.8249f};  // Lab; D50
  // RGB ICC profiles: colorant matrix rows X, Y, Z by columns red, green, blue, and the curves.
  bool has_icc_matrix = false;
  std::array<float, 9> icc_matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<IccToneCurve, 3> tone_curves{};
};

}  // namespace KorExtract
