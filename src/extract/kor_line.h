// One extracted line: characters that share a writing direction and a baseline.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/kor_char.h"
#include "fonts/page_geometry.h"

namespace KorExtract {

struct KorLine {
  Rect bbox;                // from the quads; all zero until finish_page
  float dir[2] = {0, 0};    // unit writing direction of the glyph that opened the line
  int32_t wmode = 0;        // 0 horizontal, 1 vertical
  bool join_next = false;   // ends in a hyphen and continues in the next line
  std::vector<KorChar> chars;
};

}  // namespace KorExtract
