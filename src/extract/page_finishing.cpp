// finish_page: line and block boxes, and right-to-left lines brought into reading order.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "extract/bidi_levels.h"
#include "extract/text_extractor.h"

namespace KorExtract {
namespace {

Rect quad_bounds(const std::vector<KorChar>& chars) {
  if (chars.empty()) return Rect{};
  Rect box{chars[0].quad[0], chars[0].quad[1], chars[0].quad[0], chars[0].quad[1]};
  for (const KorChar& ch : chars) {
    for (int corner = 0; corner < 4; ++corner) {
      box.x0 = std::min(box.x0, ch.quad[2 * corner]);
      box.y0 = std::min(box.y0, ch.quad[2 * corner + 1]);
      box.x1 = std::max(box.x1, ch.quad[2 * corner]);
      box.y1 = std::max(box.y1, ch.quad[2 * corner + 1]);
    }
  }
  return box;
}

// Reverses every maximal run of characters for which in_run holds.
template <class Pred>
void reverse_runs(std::vector<KorChar>& chars, Pred in_run) {
  auto it = chars.begin();
  while (it != chars.end()) {
    if (!in_run(*it)) {
      ++it;
      continue;
    }
    auto run_end = std::find_if_not(it, chars.end(), in_run);
    std::reverse(it, run_end);
    it = run_end;
  }
}

// Left-to-right visual order by the lower-left corner's x. NaN sorts last, so hostile
// coordinates still give the strict weak order that sorting relies on.
bool left_of(const KorChar& a, const KorChar& b) {
  const float ax = a.quad[4], bx = b.quad[4];
  if (std::isnan(ax)) return false;
  return std::isnan(bx) || ax < bx;
}

void put_in_reading_order(KorLine& line) {
  bool any_strong_rtl = false;
  bool any_placed_ltr = false;
  for (const KorChar& ch : line.chars) {
    any_strong_rtl = any_strong_rtl || is_strong_rtl(ch.unicode);
    any_placed_ltr = any_placed_ltr || ch.bidi == 3;
  }
  if (any_strong_rtl) {
    std::stable_sort(line.chars.begin(), line.chars.end(), left_of);
    resolve_bidi_levels(line.chars);
    // Rule L2 of the bidi algorithm: from the highest level down to 1, reverse every run at
    // that level or above.
    int highest = 0;
    for (const KorChar& ch : line.chars) highest = std::max(highest, ch.bidi);
    for (int level = highest; level >= 1; --level) {
      reverse_runs(line.chars, [level](const KorChar& ch) { return ch.bidi >= level; });
    }
  } else if (any_placed_ltr) {
    reverse_runs(line.chars, [](const KorChar& ch) { return ch.bidi == 3; });
  }
}

}  // namespace

KorPage KorTextExtractor::finish_page() {
  finish_blocks();
  return KorPage{page_box_, blocks_};
}

KorPage KorTextExtractor::take_finished_page() {
  finish_blocks();
  KorPage page{page_box_, std::move(blocks_)};
  blocks_.clear();  // a moved-from vector is only valid, not necessarily empty
  last_char_line_ = LineRef{};
  return page;
}

void KorTextExtractor::finish_blocks() {
  close_open_line();
  if (finished_) return;
  finished_ = true;
  for (KorBlock& block : blocks_) {
    for (KorLine& line : block.lines) {
      line.bbox = quad_bounds(line.chars);
      put_in_reading_order(line);
    }
    block.bbox = Rect{};
    for (size_t i = 0; i < block.lines.size(); ++i) {
      const Rect& b = block.lines[i].bbox;
      if (i == 0) {
        block.bbox = b;
        continue;
      }
      block.bbox.x0 = std::min(block.bbox.x0, b.x0);
      block.bbox.y0 = std::min(block.bbox.y0, b.y0);
      block.bbox.x1 = std::max(block.bbox.x1, b.x1);
      block.bbox.y1 = std::max(block.bbox.y1, b.y1);
    }
  }
  std::erase_if(blocks_, [](const KorBlock& block) { return block.lines.empty(); });
}

}  // namespace KorExtract
