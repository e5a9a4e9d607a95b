// One extracted character: a code point with where and how it was drawn.
#pragma once

#include <cstdint>
#include <string>

namespace KorExtract {

struct KorChar {
  int32_t unicode = 0;  // 32 for a space the extractor inserted
  // 0 left-to-right, 1 right-to-left, 3 right-to-left placed left to right; after
  // finish_page re-levels a line, the resolved embedding level (odd = right-to-left).
  int32_t bidi = 0;
  float origin[2] = {0, 0};
  // Upper-left, upper-right, lower-left, lower-right as (x, y); "upper" is the ascender side
  // and "left" the origin side, so rotated or skewed text gives a parallelogram.
  float quad[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float size = 0;
  uint32_t color = 0;  // 0xRRGGBB
  bool is_bold = false;
  bool is_italic = false;
  bool is_serif = false;
  bool is_monospace = false;
  std::string font;
  float ascender = 0;   // em
  float descender = 0;  // em, negative
  bool synthetic = false;
  // A further code point of the glyph before it (a ligature's second letter): it moves with
  // that glyph when a line is reordered.
  bool continues_glyph = false;
};

}  // namespace KorExtract
