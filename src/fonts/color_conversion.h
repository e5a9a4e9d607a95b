// Colour components to packed 0xRRGGBB: fixed formulas, no colour management. Device spaces
// convert directly, Lab and ICC-based RGB through D50 XYZ and the sRGB curve, tint transforms
// through their alternate space; what a space cannot convert goes by its component count.
#pragma once

#include <cstdint>
#include <vector>

#include "fonts/color_space_def.h"

namespace KorExtract {

uint32_t gray_to_rgb(float g);
// Pure black ink gives the rich black 0x231F20, not 0x000000.
uint32_t cmyk_to_rgb(float c, float m, float y, float k);

// A colour given by its components in the space cs (the numbers of sc, scn, SC or SCN:
// extract/operand_color.h); rgb is left alone when there are none (scn with only a pattern
// name keeps the colour in force).
void space_color_to_rgb(const KorColorSpaceDef& cs, const std::vector<float>& comps,
                        uint32_t& rgb);

// components as colour values of family; cs gives the Lab white point and the ICC data. False
// with rgb untouched when the family cannot convert that many components.
bool components_to_rgb(int family, const std::vector<float>& components,
                       const KorColorSpaceDef& cs, uint32_t& rgb);

float eval_icc_curve(const IccToneCurve& curve, float v);

}  // namespace KorExtract
