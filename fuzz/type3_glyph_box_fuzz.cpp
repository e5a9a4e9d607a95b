// Glyph procedures of arbitrary bytes through the Type3 glyph box reader: a box it gives is
// finite and ordered.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/type3_glyph_boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> procedure(data, data + size);
  KorExtract::Rect box;
  if (KorExtract::type3_glyph_box(procedure, box)) {
    for (const float v : {box.x0, box.y0, box.x1, box.y1}) {
      if (!std::isfinite(v)) __builtin_trap();
    }
    if (box.x0 > box.x1 || box.y0 > box.y1) __builtin_trap();
  }
  return 0;
}
