// Type3 font helpers shared by the Unicode, width and metrics builders.
#pragma once

#include <string>

#include "cmap/code_to_unicode_map.h"

namespace KorExtract {

// "Type3" or "type3" after trimming white space and one leading '/'.
bool is_type3_font_subtype(const std::string& subtype);

// A glyph-space width scaled by the first number of the font's /FontMatrix.
float scale_type3_width(float width, float matrix_a);

// When every code 0..255 has an entry: codes 32..126 whose entry is exactly [U+FFFD] become
// their ASCII character. Otherwise the map is left alone.
void apply_type3_ascii_fallback(CodeToUnicodeMap& map);

}  // namespace KorExtract
