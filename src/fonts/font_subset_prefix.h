// Cleaning font names for comparison and lookup.
#pragma once

#include <string>

namespace KorExtract {

// The name without one leading '/' and without a subset tag: when the first '+' stands at
// position 1 to 7, everything up to and including it goes ("ABCDEF+Arial" -> "Arial").
std::string strip_font_subset_prefix(std::string name);

}  // namespace KorExtract
