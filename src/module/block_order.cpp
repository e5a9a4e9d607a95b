#include "module/block_order.h"

#include <cmath>

namespace KorExtract {

namespace {

constexpr float kLevelTolerance = 0.01f;

}  // namespace

bool reading_order_less(const Rect& a, const Rect& b, const DisplayMatrix& m) {
  const Rect ka = transform_rect(a, m);
  const Rect kb = transform_rect(b, m);
  // A NaN edge makes both comparisons false, so such records keep their order.
  if (ka.y1 != kb.y1) return ka.y1 < kb.y1;
  return ka.x0 < kb.x0;
}

bool tolerant_block_order_less(const Rect& a, const Rect& b, const DisplayMatrix& m) {
  const Rect ka = transform_rect(a, m);
  const Rect kb = transform_rect(b, m);
  if (std::fabs(ka.y1 - kb.y1) > kLevelTolerance) return ka.y1 > kb.y1;
  if (std::fabs(ka.x0 - kb.x0) > kLevelTolerance) return ka.x0 < kb.x0;
  return ka.y0 > kb.y0;
}

}  // namespace KorExtract
