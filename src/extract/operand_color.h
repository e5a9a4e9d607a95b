// The colour that the operands of sc, scn, SC or SCN set, as packed 0xRRGGBB
// (fonts/color_conversion.h converts it).
#pragma once

#include <cstdint>
#include <vector>

#include "extract/content_operand.h"
#include "fonts/color_space_def.h"

namespace KorExtract {

// The number operands of sc, scn, SC or SCN in the space cs; rgb is left alone when there is
// no number (scn with only a pattern name keeps the colour in force).
void color_to_rgb(const KorColorSpaceDef& cs, const std::vector<ContentOperand>& operands,
                  uint32_t& rgb);

}  // namespace KorExtract
