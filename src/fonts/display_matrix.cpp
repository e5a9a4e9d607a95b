/*
 * Maps page coordinates to display space. The page's /Rotate is normalised and rounded to quarter
 * turns, combined with a y flip, and translated so the rotated visible box starts at the origin.
 * Points, directions and rectangles then go through that one matrix.
 */
#include "fonts/display_matrix.h"

#include <algorithm>
#include <cmath>

namespace KorExtract {

namespace {

// 0..359 from any stored /Rotate; the magnitude of a negative value is taken unsigned so
// INT_MIN does not overflow.
int normalised_rotation(int32_t r) {
  if (r < 0) {
    // For example -90 gives m 90 and so 270; -360 gives m 0 and so 0.
    const unsigned m = (0u - static_cast<unsigned>(r)) % 360u;
    return m == 0 ? 0 : 360 - static_cast<int>(m);
  }
  return r % 360;
}

}  // namespace

// Adding 45 rounds to the nearest quarter: 44 gives 0, 45 gives 1, and 315 gives 4, which wraps to
// 0.
int quarter_turns(int32_t rotate) { return (normalised_rotation(rotate) + 45) / 90 % 4; }

DisplayMatrix page_display_matrix(const PageGeometry& geometry) {
  const int q = quarter_turns(geometry.rotate);
  DisplayMatrix m;
  if (q == 0) {
    // No rotation uses an exact y flip, free of trigonometric residues.
    m = DisplayMatrix{1, 0, 0, -1, 0, 0};
  } else {
    // The single-precision sine and cosine leave residues that callers see in the output.
    const float theta = static_cast<float>(q * 90) * -3.1415927f / 180.0f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    // For q 1, theta is -pi/2, so s is about -1 and c about 0: a about 0, b about 1, c about 1, d
    // about 0, and (x, y) maps to about (y, x).
    m = DisplayMatrix{c, -s, -s, -c, 0, 0};
  }
  const Rect mapped = transform_rect(visible_box(geometry), m);
  // The translation moves the mapped box's minimum corner to (0, 0).
  m.e = 0.0f - mapped.x0;
  m.f = 0.0f - mapped.y0;
  return m;
}

DisplayPoint transform_point(float x, float y, const DisplayMatrix& m) {
  return DisplayPoint{(m.a * x + m.c * y) + m.e, (m.b * x + m.d * y) + m.f};
}

DisplayPoint transform_direction(float dx, float dy, const DisplayMatrix& m) {
  const DisplayPoint tip = transform_point(dx, dy, m);
  const DisplayPoint base = transform_point(0.0f, 0.0f, m);
  return DisplayPoint{tip.x - base.x, tip.y - base.y};
}

Rect transform_rect(const Rect& rect, const DisplayMatrix& m) {
  const DisplayPoint p[4] = {transform_point(rect.x0, rect.y0, m),
                             transform_point(rect.x1, rect.y0, m),
                             transform_point(rect.x0, rect.y1, m),
                             transform_point(rect.x1, rect.y1, m)};
  // Starting from the first mapped corner makes min and max independent of corner order.
  Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < 4; ++i) {
    out.x0 = std::min(out.x0, p[i].x);
    out.y0 = std::min(out.y0, p[i].y);
    out.x1 = std::max(out.x1, p[i].x);
    out.y1 = std::max(out.y1, p[i].y);
  }
  return out;
}

Rect quad_bbox(const float quad[8]) {
  Rect out{quad[0], quad[1], quad[0], quad[1]};
  for (int i = 2; i < 8; i += 2) {
    out.x0 = std::min(out.x0, quad[i]);
    out.y0 = std::min(out.y0, quad[i + 1]);
    out.x1 = std::max(out.x1, quad[i]);
    out.y1 = std::max(out.y1, quad[i + 1]);
  }
  return out;
}

}  // namespace KorExtract
