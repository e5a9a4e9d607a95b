// Built-in glyph-shape templates: 229 characters drawn in each of five typefaces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KorExtract {

struct GlyphTemplate {
  char text[8];           // one character, UTF-8, NUL-padded
  int32_t contour_count;  // of the character's outline in the set's typeface
  uint64_t bitmap[16];    // 32 x 32 grid in the layout of fonts/glyph_grid.h
};

inline constexpr size_t kGlyphTemplateSetSize = 229;
inline constexpr size_t kGlyphTemplateSetCount = 5;
inline constexpr size_t kGlyphTemplateCount = kGlyphTemplateSetSize * kGlyphTemplateSetCount;

extern const GlyphTemplate glyph_template_table[kGlyphTemplateCount];

}  // namespace KorExtract
