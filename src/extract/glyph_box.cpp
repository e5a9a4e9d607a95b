#include "extract/glyph_box.h"

#include "fonts/display_matrix.h"

namespace KorExtract {

Rect glyph_core_box(const float m[6], float x0, float y0, float x1, float y1) {
  const Rect box = transform_rect(Rect{x0, y0, x1, y1},
                                  DisplayMatrix{m[0], m[1], m[2], m[3], m[4], m[5]});
  const float dx = (box.x1 - box.x0) / 10.0f;
  const float dy = (box.y1 - box.y0) / 10.0f;
  return Rect{box.x0 + dx, box.y0 + dy, box.x1 - dx, box.y1 - dy};
}

}  // namespace KorExtract
