// add_char: decides for each code point whether it continues the open line, starts a line or
// starts a block, looking back only at the last character and the open line. Distances are in
// units of the glyph size along and across the new glyph's writing direction, so the rules hold
// for any size, rotation and skew.
//
// Comparisons are written so that a NaN distance (from a degenerate or overflowing matrix)
// falls on the side of a new block rather than of joining the line.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "extract/code_point_classes.h"
#include "extract/extract_limits.h"
#include "extract/text_extractor.h"

namespace KorExtract {

// The glyph's character values before it has a place: the character is built in its line, so
// the font name is copied once and nothing is moved.
struct KorTextExtractor::Glyph {
  int unicode = 0;
  int bidi = 0;  // may still turn to 3
  float quad[8];
  float size = 0;
  uint32_t color = 0;
  bool is_bold = false;
  bool is_italic = false;
  bool is_serif = false;
  bool is_monospace = false;
  const std::string* font = nullptr;
  float ascender = 0;
  float descender = 0;
  int wmode = 0;
  Point dir;   // unit writing direction, (0, 0) when degenerate
  Point origin;
  Point end;
  float c = 0, d = 0;  // the glyph's y axis, for the quad of a synthetic space
};

namespace {

void set_corner(float* quad, int corner, float x, float y) {
  quad[2 * corner] = x;
  quad[2 * corner + 1] = y;
}

}  // namespace

void KorTextExtractor::begin_page(float width, float height) {
  const bool join_hyphenated = join_hyphenated_;
  // The line buffer outlives the page, so that an extractor reused for many pages stops
  // growing it afresh; a huge page's buffer is not kept.
  std::vector<KorChar> line_buffer = std::move(open_line_chars_);
  line_buffer.clear();
  if (line_buffer.capacity() > limits::kMaxKeptLineChars) {
    std::vector<KorChar>().swap(line_buffer);
  }
  *this = KorTextExtractor();
  open_line_chars_ = std::move(line_buffer);
  join_hyphenated_ = join_hyphenated;
  page_box_ = Rect{0, 0, width, height};
}

void KorTextExtractor::hint_new_text_obj() { new_text_object_ = true; }

void KorTextExtractor::add_char_imp(int unicode, GlyphKind kind, float advance,
                                    const float m[6], const std::string& font_name,
                                    float font_size, uint32_t color_rgb, bool is_bold,
                                    bool is_italic, bool is_serif, bool is_monospace, int wmode,
                                    float ascender, float descender, int bidi) {
  Glyph g;  // not value-initialised: zeroing the whole record per glyph showed in profiles
  g.wmode = wmode;
  g.c = m[2];
  g.d = m[3];
  g.unicode = unicode;
  g.bidi = bidi;
  g.color = color_rgb;
  g.is_bold = is_bold;
  g.is_italic = is_italic;
  g.is_serif = is_serif;
  g.is_monospace = is_monospace;
  g.font = &font_name;
  g.ascender = ascender;
  g.descender = descender;

  // 1. Geometry.
  g.size = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  if (!(g.size > 0)) g.size = font_size;
  const Point v = wmode == 0 ? Point{m[0], m[1]} : Point{-m[2], -m[3]};
  const float v_len = std::sqrt(v.x * v.x + v.y * v.y);
  if (v_len != 0) g.dir = Point{v.x / v_len, v.y / v_len};
  if (wmode == 0) {
    g.origin = Point{m[4], m[5]};
    g.end = Point{g.origin.x + advance * m[0], g.origin.y + advance * m[1]};
    set_corner(g.quad, 0, g.origin.x + ascender * m[2], g.origin.y + ascender * m[3]);
    set_corner(g.quad, 1, g.end.x + ascender * m[2], g.end.y + ascender * m[3]);
    set_corner(g.quad, 2, g.origin.x + descender * m[2], g.origin.y + descender * m[3]);
    set_corner(g.quad, 3, g.end.x + descender * m[2], g.end.y + descender * m[3]);
  } else {
    // The pen position is the glyph's end; it runs from one advance along (c, d) back to it.
    g.end = Point{m[4], m[5]};
    g.origin = Point{g.end.x + advance * m[2], g.end.y + advance * m[3]};
    set_corner(g.quad, 0, g.origin.x + m[0], g.origin.y + m[1]);
    set_corner(g.quad, 1, g.end.x + m[0], g.end.y + m[1]);
    set_corner(g.quad, 2, g.origin.x, g.origin.y);
    set_corner(g.quad, 3, g.end.x, g.end.y);
  }

  // 2. Decision.
  if (blocks_.empty() || blocks_.back().lines.empty()) return open_block(g);
  if (kind == GlyphKind::continuation) return append_continuation(g);
  const KorLine& line = blocks_.back().lines.back();
  if (line.wmode != wmode) return open_block(g);
  if (!(g.dir.x * line.dir[0] + g.dir.y * line.dir[1] >= 0.999f)) return open_block(g);

  const float s = g.size;
  const Point from_last_origin{g.origin.x - last_origin_.x, g.origin.y - last_origin_.y};
  if (std::sqrt(from_last_origin.x * from_last_origin.x +
                from_last_origin.y * from_last_origin.y) / s < 0.05f &&
      unicode == last_code_) {
    return;  // painted twice at one place (fake bold): keep one
  }

  const Point delta{g.origin.x - last_end_.x, g.origin.y - last_end_.y};
  const float p = std::fabs(g.dir.x * delta.y - g.dir.y * delta.x) / s;
  if (!(p < 0.8f)) {
    if (!(p <= 1.5f)) return open_block(g);
    if (wmode != 0 || !new_text_object_) return open_line(g);
    if (g.origin.x - line_start_.x <= 0.5f) return open_line(g);
    if (line_starts_with_bullet_) return open_line(g);
    return open_block(g);  // an indented first line of a new text object opens a paragraph
  }

  // A change of direction joins without a space, whatever the gap.
  if ((g.bidi & 1) != (last_bidi_ & 1)) return append_glyph(g);

  const float gap = (g.dir.x * delta.x + g.dir.y * delta.y) / s;
  bool space_rule = false;
  if (g.bidi == 0) {
    if (std::fabs(gap) < 0.15f || (gap > -0.8f && gap < 0)) return append_glyph(g);
    if (gap <= 0 || gap >= 0.8f) return open_line(g);
    space_rule = gap >= 0.15f && gap < 0.8f;
  } else {
    // Right-to-left glyphs may come placed right to left (each left of the last) or left to
    // right; gap2 measures this glyph's end against the last glyph's origin.
    const float gap2 = (g.dir.x * from_last_origin.x + g.dir.y * from_last_origin.y) / s + advance;
    if (std::fabs(gap2) < 0.15f) return append_glyph(g);
    if (std::fabs(gap) < 0.15f) {
      g.bidi = 3;
      return append_glyph(g);
    }
    if (gap2 > -0.8f && gap2 < 0) {
      space_rule = true;
    } else if (gap > -0.8f && gap < 0) {
      return append_glyph(g);
    } else if (gap <= 0 || gap >= 0.8f) {
      return open_line(g);
    } else if (gap >= 0.15f && gap < 0.8f) {
      g.bidi = 3;
      space_rule = true;
    }
  }
  if (!space_rule) return open_line(g);  // only a NaN gap gets here

  if (wmode == 0 && gap_needs_space_after(last_code_)) append_synthetic_space(g);
  append_glyph(g);
}

void KorTextExtractor::open_block(const Glyph& glyph) {
  close_open_line();
  blocks_.push_back(KorBlock{});
  open_line(glyph);
}

void KorTextExtractor::open_line(const Glyph& glyph) {
  close_open_line();
  if (join_hyphenated_ && is_hyphen_like(last_code_) && last_char_line_.block >= 0) {
    blocks_[last_char_line_.block].lines[last_char_line_.line].join_next = true;
  }
  KorLine line;
  line.dir[0] = glyph.dir.x;
  line.dir[1] = glyph.dir.y;
  line.wmode = glyph.wmode;
  blocks_.back().lines.push_back(std::move(line));
  line_starts_with_bullet_ = is_bullet(glyph.unicode);
  line_start_ = glyph.origin;
  append_glyph(glyph);
}

KorChar& KorTextExtractor::new_char(const Glyph& glyph) {
  KorChar& ch = open_line_chars_.emplace_back();
  finished_ = false;
  ch.unicode = glyph.unicode;
  ch.bidi = glyph.bidi;
  ch.size = glyph.size;
  ch.color = glyph.color;
  ch.is_bold = glyph.is_bold;
  ch.is_italic = glyph.is_italic;
  ch.is_serif = glyph.is_serif;
  ch.is_monospace = glyph.is_monospace;
  ch.font = *glyph.font;
  ch.ascender = glyph.ascender;
  ch.descender = glyph.descender;
  return ch;
}

void KorTextExtractor::close_open_line() {
  if (open_line_chars_.empty()) return;
  std::vector<KorChar>& chars = blocks_.back().lines.back().chars;
  chars.reserve(chars.size() + open_line_chars_.size());
  std::move(open_line_chars_.begin(), open_line_chars_.end(), std::back_inserter(chars));
  open_line_chars_.clear();
}

void KorTextExtractor::note_last_char(int unicode, int bidi) {
  last_code_ = unicode;
  last_bidi_ = bidi;
  last_char_line_ = LineRef{static_cast<std::ptrdiff_t>(blocks_.size()) - 1,
                            static_cast<std::ptrdiff_t>(blocks_.back().lines.size()) - 1};
}

void KorTextExtractor::append_glyph(const Glyph& glyph) {
  KorChar& ch = new_char(glyph);
  ch.origin[0] = glyph.origin.x;
  ch.origin[1] = glyph.origin.y;
  std::copy(glyph.quad, glyph.quad + 8, ch.quad);
  note_last_char(glyph.unicode, glyph.bidi);
  new_text_object_ = false;
  last_end_ = glyph.end;
  last_origin_ = glyph.origin;
}

void KorTextExtractor::append_synthetic_space(const Glyph& glyph) {
  // Spans from the last glyph's end to this glyph's origin; for glyphs placed right to left
  // that runs back across the last glyph as well as the gap.
  KorChar& space = new_char(glyph);
  space.unicode = 32;
  space.origin[0] = last_end_.x;
  space.origin[1] = last_end_.y;
  const float asc_x = space.ascender * glyph.c, asc_y = space.ascender * glyph.d;
  const float desc_x = space.descender * glyph.c, desc_y = space.descender * glyph.d;
  set_corner(space.quad, 0, last_end_.x + asc_x, last_end_.y + asc_y);
  set_corner(space.quad, 1, glyph.origin.x + asc_x, glyph.origin.y + asc_y);
  set_corner(space.quad, 2, last_end_.x + desc_x, last_end_.y + desc_y);
  set_corner(space.quad, 3, glyph.origin.x + desc_x, glyph.origin.y + desc_y);
  space.synthetic = true;
}

void KorTextExtractor::append_continuation(const Glyph& glyph) {
  // A further code point of the same glyph: zero width at the glyph's end, without moving the
  // pen, so the next glyph is measured against the glyph itself.
  KorChar& ch = new_char(glyph);
  ch.origin[0] = last_end_.x;
  ch.origin[1] = last_end_.y;
  for (int corner = 0; corner < 4; ++corner) set_corner(ch.quad, corner, last_end_.x, last_end_.y);
  ch.ascender = 0.8f;
  ch.descender = -0.2f;
  ch.continues_glyph = true;
  note_last_char(glyph.unicode, glyph.bidi);
}

}  // namespace KorExtract
