// How a glyph's box meets an area: the one rule by which redaction removes a glyph under a
// zone and extraction keeps it on the visible page and inside the clip, so that redacting the
// whole page leaves no page text.
#pragma once

#include <algorithm>

#include "fonts/page_geometry.h"

namespace KorExtract {

// The box shrunk by a tenth of its width and height on each side: an area that reaches only
// into the outer tenth of a glyph's box does not take the glyph.
inline Rect core_of(const Rect& box) {
  const float dx = (box.x1 - box.x0) / 10.0f;
  const float dy = (box.y1 - box.y0) / 10.0f;
  return Rect{box.x0 + dx, box.y0 + dy, box.x1 - dx, box.y1 - dy};
}

// The core of the glyph-space rectangle (x0, y0)-(x1, y1) mapped through the glyph's matrix
// m (a b c d e f), the bounding box of its corners as transform_rect gives it.
Rect glyph_core_box(const float m[6], float x0, float y0, float x1, float y1);

// Whether an area takes the glyph of a core box: they meet, touching counted. An area with
// x0 > x1 or y0 > y1 takes nothing.
inline bool area_meets_core(const Rect& area, const Rect& core) {
  return std::min(area.x1, core.x1) >= std::max(area.x0, core.x0) &&
         std::min(area.y1, core.y1) >= std::max(area.y0, core.y0);
}

// Whether an area takes a glyph by its ink: when the box of the glyph's ink (on the page)
// stands out of the glyph's box, an area that meets the ink's core takes the glyph as one that
// meets the box's core does. Ink inside the box adds nothing to the box's rule.
inline bool ink_stands_out(const Rect& box, const Rect& ink) {
  return ink.x0 < box.x0 || ink.y0 < box.y0 || ink.x1 > box.x1 || ink.y1 > box.y1;
}

// The boxes (0, y0)-(advance, y1) of glyphs that share the linear part a b c d, each at its
// own origin: the numbers transform_rect gives (a sum rounds monotonically, so the least
// corner is the sum of the least terms), with what stays the same along a string taken once.
// The clip test of every shown glyph runs through here: mapping each box afresh through
// glyph_core_box took 8.9% more instructions for kor_extract_digest over source2e.pdf
// (callgrind: 7.09 against 6.51 billion), 10.7% of extraction's own.
class GlyphBoxes {
 public:
  GlyphBoxes(const float m[4], float y0, float y1)
      : a_(m[0]), b_(m[1]), a0_(m[0] * 0.0f), b0_(m[1] * 0.0f),
        c_lo_(std::min(m[2] * y0, m[2] * y1)), c_hi_(std::max(m[2] * y0, m[2] * y1)),
        d_lo_(std::min(m[3] * y0, m[3] * y1)), d_hi_(std::max(m[3] * y0, m[3] * y1)) {}

  Rect box(float e, float f, float advance) const {
    const float aw = a_ * advance, bw = b_ * advance;
    return Rect{(std::min(a0_, aw) + c_lo_) + e, (std::min(b0_, bw) + d_lo_) + f,
                (std::max(a0_, aw) + c_hi_) + e, (std::max(b0_, bw) + d_hi_) + f};
  }

 private:
  float a_, b_, a0_, b0_, c_lo_, c_hi_, d_lo_, d_hi_;
};

}  // namespace KorExtract
