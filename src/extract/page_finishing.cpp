// finish_page: line and block boxes, and right-to-left lines brought into reading order.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <mupdf/ucdn.h>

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

// Reverses every maximal run of positions whose character satisfies in_run.
template <class Pred>
void reverse_runs(std::vector<size_t>& order, const std::vector<KorChar>& chars, Pred in_run) {
  auto holds = [&](size_t i) { return in_run(chars[i]); };
  auto it = order.begin();
  while (it != order.end()) {
    if (!holds(*it)) {
      ++it;
      continue;
    }
    auto run_end = std::find_if_not(it, order.end(), holds);
    std::reverse(it, run_end);
    it = run_end;
  }
}

// NaN sorts last, so hostile coordinates still give the strict weak order that sorting
// relies on.
bool key_less(float a, float b) {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

// Where each character stands in left-to-right visual order: the x of its lower-left corner.
// A glyph's further code points stand with the glyph, so that a ligature is never split. A
// synthetic space before a glyph placed to the left of the last one stands just left of the
// last glyph, whatever follows in the gap (a number set left to right); its own quad starts at
// the end of the last glyph, which would put it inside the word before it.
std::vector<float> visual_keys(const std::vector<KorChar>& chars) {
  std::vector<float> keys(chars.size());
  size_t glyph_start = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const KorChar& ch = chars[i];
    keys[i] = ch.quad[4];
    if (ch.continues_glyph && i > 0) {
      keys[i] = keys[glyph_start];
      continue;
    }
    if (ch.synthetic && i > 0 && i + 1 < chars.size()) {
      const KorChar& before = chars[glyph_start];
      const KorChar& next = chars[i + 1];
      if (next.quad[4] < before.quad[4]) {
        keys[i] = std::nextafter(before.quad[4], -std::numeric_limits<float>::infinity());
      }
    }
    glyph_start = i;
  }
  return keys;
}

// Bidi classes EN and AN: a number reads left to right whatever the line around it.
bool is_digit(int32_t code_point) {
  if (code_point < 0x80) return code_point >= '0' && code_point <= '9';
  if (code_point > 0x10FFFF) return false;
  const int bidi_class = ucdn_get_bidi_class(static_cast<uint32_t>(code_point));
  return bidi_class == UCDN_BIDI_CLASS_EN || bidi_class == UCDN_BIDI_CLASS_AN;
}

// The characters in the given order, each glyph's code points back in their own order
// wherever a reversal turned a glyph round.
std::vector<KorChar> reordered(std::vector<KorChar>& chars, std::vector<size_t> order) {
  std::vector<size_t> glyph(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    glyph[i] = chars[i].continues_glyph && i > 0 ? glyph[i - 1] : i;
  }
  auto run = order.begin();
  while (run != order.end()) {
    const size_t id = glyph[*run];
    auto run_end = std::find_if(run, order.end(), [&](size_t i) { return glyph[i] != id; });
    std::sort(run, run_end);
    run = run_end;
  }
  std::vector<KorChar> out;
  out.reserve(chars.size());
  for (size_t i : order) out.push_back(std::move(chars[i]));
  return out;
}

std::vector<size_t> stored_order(size_t n) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  return order;
}

void put_in_reading_order(KorLine& line) {
  bool any_strong_rtl = false;
  bool any_placed_ltr = false;
  for (const KorChar& ch : line.chars) {
    any_strong_rtl = any_strong_rtl || is_strong_rtl(ch.unicode);
    any_placed_ltr = any_placed_ltr || ch.bidi == 3;
  }
  std::vector<KorChar>& chars = line.chars;
  if (any_strong_rtl) {
    const std::vector<float> keys = visual_keys(chars);
    std::vector<size_t> visual = stored_order(chars.size());
    std::stable_sort(visual.begin(), visual.end(),
                     [&](size_t a, size_t b) { return key_less(keys[a], keys[b]); });
    // The bidi algorithm reads the code points in visual order; the levels go back to the
    // characters in stored order.
    std::vector<KorChar> in_visual_order;
    in_visual_order.reserve(chars.size());
    for (size_t i : visual) in_visual_order.push_back(std::move(chars[i]));
    resolve_bidi_levels(in_visual_order);
    for (size_t k = 0; k < visual.size(); ++k) chars[visual[k]] = std::move(in_visual_order[k]);
    // Rule L2 of the bidi algorithm: from the highest level down to 1, reverse every run at
    // that level or above.
    int highest = 0;
    for (const KorChar& ch : chars) highest = std::max(highest, ch.bidi);
    for (int level = highest; level >= 1; --level) {
      reverse_runs(visual, chars, [level](const KorChar& ch) { return ch.bidi >= level; });
    }
    chars = reordered(chars, std::move(visual));
  } else if (any_placed_ltr) {
    // Digits keep their order: a number placed left to right already reads that way.
    std::vector<size_t> order = stored_order(chars.size());
    reverse_runs(order, chars,
                 [](const KorChar& ch) { return ch.bidi == 3 && !is_digit(ch.unicode); });
    chars = reordered(chars, std::move(order));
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
      block.bbox = i == 0 ? b : rect_union(block.bbox, b);
    }
  }
  std::erase_if(blocks_, [](const KorBlock& block) { return block.lines.empty(); });
}

}  // namespace KorExtract
