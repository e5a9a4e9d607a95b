// Built-in approximations for fonts whose own data gives nothing: widths and vertical extent
// by standard family, chosen from the base font name.
#pragma once

#include <cstddef>

#include "fonts/font_vertical_metrics.h"

namespace KorExtract {

// Approximate advance in em of `code` in the family that `name` names (subset tag allowed).
float standard_font_glyph_width(const char* name, size_t length, unsigned int code);

// Ascent and descent of the family that `name` names; every other field at its default.
KorFontVerticalMetrics standard_font_vertical_metrics(const char* name, size_t length);

}  // namespace KorExtract
