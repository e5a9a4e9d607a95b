// How a glyph's box meets an area: the one rule by which redaction removes a glyph under a
// zone and extraction keeps it on the visible page and inside the clip, so that redacting the
// whole page leaves no page text.
#pragma once

#include <algorithm>

#include "fonts/page_geometry.h"

namespace KorExtract {

// The glyph-space rectangle (x0, y0)-(x1, y1) mapped through the glyph's matrix m (a b c d e
// f), as the bounding box of its corners, shrunk by a tenth of that box's width and height on
// each side: an area that reaches only into the outer tenth does not take the glyph.
Rect glyph_core_box(const float m[6], float x0, float y0, float x1, float y1);

// Whether an area takes the glyph of a core box: they meet, touching counted. An area with
// x0 > x1 or y0 > y1 takes nothing.
inline bool area_meets_core(const Rect& area, const Rect& core) {
  return std::min(area.x1, core.x1) >= std::max(area.x0, core.x0) &&
         std::min(area.y1, core.y1) >= std::max(area.y0, core.y0);
}

}  // namespace KorExtract
