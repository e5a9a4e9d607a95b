// Ascent, descent, names and style markers of one font.
#pragma once

#include <cstdint>
#include <string>

namespace KorExtract {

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
};

}  // namespace KorExtract
