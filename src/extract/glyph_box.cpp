/*
 * Maps a glyph-space rectangle through the glyph's matrix, then shrinks the page-space box to its
 * core.
 */
#include "extract/glyph_box.h"

#include "fonts/display_matrix.h"

namespace KorExtract {

Rect glyph_core_box(const float m[6], float x0, float y0, float x1, float y1) {
  // For example, a mapped box spanning x 0..10 gives a core spanning 1..9.
  return core_of(transform_rect(Rect{x0, y0, x1, y1},
                                DisplayMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}));
}

}  // namespace KorExtract
