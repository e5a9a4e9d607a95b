// Advance widths of one font, by character code.
#pragma once

#include <unordered_map>

namespace KorExtract {

// Character code -> advance width in em (text-space units per unit of font size). Key -1 holds
// the default width; key -2 marks an italic style found in the name of a simple font.
using FontWidthMap = std::unordered_map<int, float>;

}  // namespace KorExtract
