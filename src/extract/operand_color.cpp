#include "extract/operand_color.h"

#include "fonts/color_conversion.h"
#include "pdf/number_readers.h"

namespace KorExtract {

void color_to_rgb(const KorColorSpaceDef& cs, const std::vector<ContentOperand>& operands,
                  uint32_t& rgb) {
  std::vector<float> comps;
  for (const ContentOperand& op : operands) {
    // Numbers beyond float's range become infinities instead of an undefined narrowing.
    if (op.kind == 0) comps.push_back(saturating_float(op.number));
  }
  space_color_to_rgb(cs, comps, rgb);
}

}  // namespace KorExtract
