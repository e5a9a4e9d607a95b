// Ascent, descent, names and style markers of one font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace KorExtract {

// One glyph's metrics in vertical writing, in em: the displacement along y (negative runs
// down) and the position of the vertical origin in the glyph's horizontal space.
struct VerticalGlyphMetrics {
  float advance = -1.0f;
  float origin_x = 0.5f;
  float origin_y = 0.88f;
};

// CID to its /W2 entry.
using VerticalGlyphMetricsMap = std::unordered_map<int, VerticalGlyphMetrics>;

struct KorFontVerticalMetrics {
  float ascent = 0.8f;    // em above the baseline, positive
  float descent = -0.2f;  // em below the baseline, negative
  std::string font_name;  // /BaseFont without its slash and subset tag
  int32_t flags = 0;      // /Flags of the font descriptor
  float weight = 400;     // /FontWeight of the font descriptor
  bool is_bold = false;
  bool is_italic = false;
  bool is_serif = false;
  bool is_monospace = false;
  int32_t wmode = 0;  // 1 when the font's CMap writes vertically
  // /DW2 of the descendant font: the vertical origin's y and the displacement, in em. A glyph
  // without a /W2 entry has its vertical origin at half its width.
  float vertical_origin_y = 0.88f;
  float vertical_advance = -1.0f;
  std::shared_ptr<const VerticalGlyphMetricsMap> vertical_glyphs;  // /W2; null when none
  // A Type3 font whose matrix turns or skews glyph space draws its glyphs across this span of
  // text-space x, in em, rather than across its advance (which a turned matrix makes 0).
  bool turned_glyphs = false;
  float glyph_x0 = 0;
  float glyph_x1 = 0;
};

}  // namespace KorExtract
