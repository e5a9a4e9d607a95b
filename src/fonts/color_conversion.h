// Colour components to packed 0xRRGGBB: fixed formulas, no colour management. Device spaces
// convert directly, Lab and ICC-based RGB through D50 XYZ and the sRGB curve, tint transforms
// through their alternate space; what a space cannot convert goes by its component count.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/content_operand.h"
#include "fonts/color_space_def.h"

namespace KorExtract {

uint32_t gray_to_rgb(float g);
// Pure black ink gives the rich black 0x231F20, not 0x000000.
uint32_t cmyk_to_rgb(float c, float m, float y, float k);

// The number operands of sc, scn, SC or SCN in the space cs; rgb is left alone when there is
// no number (scn with only a pattern name keeps the colour in force).
void color_to_rgb(const KorColorSpaceDef& cs, const std::vector<ContentOperand>& operands,
                  uint32_t& rgb);

// components as colour values of family; cs gives the Lab white point and the ICC data. False
// with rgb untouched when the family cannot convert that many components.
bool components_to_rgb(int family, const std::vector<float>& components,
                       const KorColorSpaceDef& cs, uint32_t& rgb);

float eval_icc_curve(const IccToneCurve& curve, float v);

}  // namespace KorExtract
