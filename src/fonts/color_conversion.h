// Stand-in until the colour-space work lands: device colours only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/content_operand.h"
#include "fonts/color_space_def.h"

namespace KorExtract {

KorColorSpaceDef resolve_color_space(const PageColorSpaceMap& map, const std::string& name,
                                     const KorColorSpaceDef& current);
void color_to_rgb(const KorColorSpaceDef& space, const std::vector<ContentOperand>& operands,
                  uint32_t& color);
uint32_t gray_to_rgb(float g);
uint32_t cmyk_to_rgb(float c, float m, float y, float k);

}  // namespace KorExtract
