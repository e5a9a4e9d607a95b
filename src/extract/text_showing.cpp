// Text showing: codes, widths, rendering matrices, the clip test, Unicode clean-up and the
// distribution of /ActualText over the glyphs of a string.
#include "extract/text_showing.h"

#include <mupdf/fitz.h>
#include <mupdf/ucdn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "cmap/codespace_ranges.h"
#include "extract/content_lexer.h"
#include "extract/glyph_box.h"
#include "fonts/base_encodings.h"
#include "fonts/display_matrix.h"
#include "fonts/glyph_ink_boxes.h"
#include "pdf/lexers.h"
#include "pdf/pdf_name.h"

namespace KorExtract {

namespace {

constexpr int kReplacement = 0xFFFD;

bool is_usable_code_point(int v) {
  return v >= 1 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

// Windows-1252 characters of 0x80..0x9F; the five codes it leaves undefined keep their value.
constexpr int kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The glyph's Unicode values as the extractor should see them; never empty. False when the
// map's entry for the code is empty: the font says the code shows no character (a .notdef
// name, a symbolic font's code without a glyph).
inline bool clean_code_points(const CodeToUnicodeMap* map, int code, std::vector<int>& out) {
  out.clear();
  if (map) {
    auto it = map->find(code);
    if (it != map->end()) {
      // Most codes stand for one printable character, which the clean-up keeps as it is.
      const std::vector<int>& values = it->second;
      const int only = values.size() == 1 ? values[0] : 0;
      if (only >= 32 && !(only >= 0x80 && only <= 0x9F) && is_usable_code_point(only)) {
        out.push_back(only);
        return true;
      }
      if (values.empty()) {
        out.push_back(kReplacement);
        return false;
      }
      out = values;
    }
  }
  if (out.empty()) {
    out.push_back(kReplacement);
    return true;
  }
  bool control = false;
  for (int& v : out) {
    if (v >= 8 && v <= 13) v = 32;
    if (v >= 0x80 && v <= 0x9F) v = kCp1252High[v - 0x80];
    if (v < 32) control = true;
  }
  if (control) {
    out.assign(1, kReplacement);
    return true;
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](int v) { return !is_usable_code_point(v); }),
            out.end());
  if (out.empty()) out.push_back(kReplacement);
  return true;
}

// The text rendering matrix at the current pen position: [Tfs Th, 0, 0, Tfs, 0, Ts] x Tm x CTM.
// Its linear part stays the same across a string, whose glyphs only move the pen.
void rendering_matrix_linear(const GraphicsTextState& gs, float out[6]) {
  const float* tm = gs.text_matrix;
  const float* ctm = gs.ctm;
  const float th = gs.horizontal_scaling / 100;
  const float tfs = gs.font_size;
  out[0] = tfs * th * (tm[0] * ctm[0] + tm[1] * ctm[2]);
  out[1] = tfs * th * (tm[0] * ctm[1] + tm[1] * ctm[3]);
  out[2] = tfs * (tm[2] * ctm[0] + tm[3] * ctm[2]);
  out[3] = tfs * (tm[2] * ctm[1] + tm[3] * ctm[3]);
}

void rendering_matrix_origin(const GraphicsTextState& gs, float out[6]) {
  const float* tm = gs.text_matrix;
  const float* ctm = gs.ctm;
  const float ts = gs.text_rise;
  const float x = tm[4] + tm[2] * ts;
  const float y = tm[5] + tm[3] * ts;
  out[4] = x * ctm[0] + y * ctm[2] + ctm[4];
  out[5] = x * ctm[1] + y * ctm[3] + ctm[5];
}

// Whether a box lies wholly outside the area: touching counts as outside, and comparisons
// with NaN as inside.
bool wholly_outside(const Rect& box, const Rect& area) {
  return box.x1 <= area.x0 || box.y1 <= area.y0 || box.x0 >= area.x1 || box.y0 >= area.y1;
}

// The current font's glyph ink boxes, its entry found by name once per string and its blocks
// read through the page's reader. A turned Type3 glyph's character stands away from its
// origin: its font's box holds, and it has none.
class GlyphInk {
 public:
  GlyphInk(const GraphicsTextState& gs, InkBoxReader& reader)
      : fonts_(gs.turned_glyphs ? nullptr : gs.ink_box_fonts),
        font_name_(gs.font_name),
        reader_(reader) {}

  // The code's ink box in text space per unit of font size; false when none is known.
  bool box(int code, Rect& out) {
    if (fonts_ == nullptr || code < 0) return false;
    if (!looked_up_) {
      std::string decoded;
      const auto it = fonts_->find(compared_name(font_name_, decoded));
      if (it != fonts_->end()) font_ = it->second.get();
      looked_up_ = true;
    }
    return font_ != nullptr && reader_.box(*font_, code, out);
  }

 private:
  const PageFontInkBoxes* fonts_;
  const std::string& font_name_;
  InkBoxReader& reader_;
  bool looked_up_ = false;
  const FontInkBoxes* font_ = nullptr;
};

// The clip test of the glyphs that share one linear part. A glyph is kept when the page and
// the clip take it as a redaction zone over them would (its box from the descent up to the
// ascent, shrunk by a tenth), and when its box from the baseline up reaches into them: a word
// set above the top edge shows no more there than the tails of a few letters. A glyph whose
// box the edge cuts is kept only when its ink reaches in too, where its program gives the ink:
// a crop mark below the page reaches in by its font's ascent alone. Ink that stands out of the
// box is asked first: a glyph whose font's ascent lies far below its letters shows where its
// ink is. Glyphs of a degenerate matrix are never clipped.
class GlyphClipTest {
 public:
  GlyphClipTest(const GraphicsTextState& gs, const float m[6], GlyphInk& ink)
      : clip_(gs.clip),
        ascent_(std::isfinite(gs.ascent) && gs.ascent > 0.01f ? gs.ascent : 0.8f),
        descent_(std::isfinite(gs.descent) && gs.descent < -0.01f ? gs.descent : -0.2f),
        whole_(m, descent_, ascent_),
        up_(m, 0, ascent_),
        ink_(&ink),
        linear_{m[0], m[1], m[2], m[3]} {
    if (!gs.has_clip) return;
    const float s = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    active_ = s > 0;
    reach_ = s / 2;
  }

  // A horizontal glyph of the code at the origin (ox, oy), its box advance wide; a code below
  // 0 has no ink box.
  bool clipped(float ox, float oy, float advance, int code) const {
    if (!active_) return false;
    const Rect whole = whole_.box(ox, oy, advance);
    // Most glyphs lie strictly inside, their box from the baseline up too: they are kept
    // without the tests below, and never ask for their ink.
    if (strictly_inside(whole)) return false;
    return edge_clipped(whole, ox, oy, advance, code);
  }

  // A vertical glyph: the glyph-space box (x0, y0)-(x1, y1) of its cell under m.
  bool box_clipped(const float m[6], float x0, float y0, float x1, float y1) const {
    if (!active_) return false;
    return !area_meets_core(clip_, glyph_core_box(m, x0, y0, x1, y1));
  }

 private:
  bool strictly_inside(const Rect& box) const {
    return box.x0 > clip_.x0 && box.y0 > clip_.y0 && box.x1 < clip_.x1 && box.y1 < clip_.y1;
  }

  // A glyph whose box an edge cuts, or that lies outside: out of line, so that the test of the
  // many glyphs strictly inside stays in the loop over a string's glyphs.
  [[gnu::noinline]] bool edge_clipped(const Rect& whole, float ox, float oy, float advance,
                                      int code) const {
    const bool box_kept = area_meets_core(clip_, core_of(whole)) &&
                          !wholly_outside(up_.box(ox, oy, advance), clip_);
    // Ink standing out of the box is looked for within half an em of it, where letters above a
    // low ascent reach: a glyph farther from the clip is not read at all (callgrind,
    // kor_extract_digest over freeculture.pdf: 1.271 billion instructions, 1.279 with an em,
    // 1.250 when no ink was asked for a glyph its box rejects).
    if (!box_kept && !within_reach(whole)) return true;
    Rect ink;
    if (!ink_->box(code, ink)) return !box_kept;
    ink = transform_rect(ink, DisplayMatrix{linear_[0], linear_[1], linear_[2], linear_[3], ox, oy});
    if (!box_kept) return !(ink_stands_out(whole, ink) && area_meets_core(clip_, core_of(ink)));
    return wholly_outside(ink, clip_);
  }

  bool within_reach(const Rect& box) const {
    return box.x0 - reach_ < clip_.x1 && box.y0 - reach_ < clip_.y1 && box.x1 + reach_ > clip_.x0 &&
           box.y1 + reach_ > clip_.y0;
  }

  Rect clip_;
  bool active_ = false;
  float reach_ = 0;  // half the glyph size on the page
  float ascent_, descent_;
  GlyphBoxes whole_;  // from the descent up to the ascent
  GlyphBoxes up_;     // from the baseline up
  GlyphInk* ink_;
  float linear_[4];
};

// One add_char call, within the page's character budget.
void emit(InterpreterState& st, int code_point, float advance, const float m[6],
          bool starts_glyph) {
  if (st.budget.chars_left == 0 || st.hidden) return;
  --st.budget.chars_left;
  GraphicsTextState& gs = st.gs;
  const int dir = bidi_direction(code_point, gs.bidi_carry);
  const uint32_t color =
      (gs.render_mode == 1 || gs.render_mode == 5) ? gs.stroke_color : gs.fill_color;
  st.sink.add_char(code_point, advance, m, gs.font_name, gs.font_size, color, gs.is_bold,
                        gs.is_italic, gs.is_serif, gs.is_monospace, gs.wmode, gs.ascent,
                        gs.descent, dir, starts_glyph);
}

// Next code of the string at pos: its value and length in bytes.
void next_code(const GraphicsTextState& gs, const std::vector<uint8_t>& bytes, size_t pos,
               uint32_t& code, size_t& length) {
  const size_t left = bytes.size() - pos;
  // Codes of more than four bytes do not fit a code value; no codespace range has them.
  size_t n = std::min<size_t>(left, static_cast<size_t>(std::max(gs.code_bytes, 1)));
  n = std::min<size_t>(n, 4);
  if (n >= 2 && gs.codespace_ranges && !gs.codespace_ranges->empty()) {
    code = read_codespace_code(bytes.data(), bytes.size(), pos, n, *gs.codespace_ranges, length);
    return;
  }
  if (n >= 2) {
    uint32_t value = 0;
    for (size_t k = 0; k < n; ++k) value = (value << 8) | bytes[pos + k];
    code = value;
    length = n;
    return;
  }
  code = bytes[pos];
  length = 1;
}

float glyph_width(const GraphicsTextState& gs, int code) {
  if (gs.width_map) {
    auto it = gs.width_map->find(code);
    if (it != gs.width_map->end()) return it->second;
    it = gs.width_map->find(-1);
    if (it != gs.width_map->end()) return it->second;
  }
  return code == 32 ? 0.33f : gs.default_width;
}

// Word spacing widens the one-byte code 32 alone, as renderers apply it: a composite font's
// two-byte 0x0020 is some other glyph.
bool takes_word_spacing(int code, size_t length) { return code == 32 && length == 1; }

ShownGlyph& next_glyph_slot(InterpreterState& st) {
  if (st.glyph_count == st.glyphs.size()) st.glyphs.emplace_back();
  return st.glyphs[st.glyph_count++];
}

// A glyph in vertical writing: its displacement and vertical origin from /W2, else /DW2
// with the origin at half the glyph's width.
VerticalGlyphMetrics vertical_glyph(const KorFontVerticalMetrics& vm, int code, float width) {
  if (vm.vertical_glyphs) {
    auto it = vm.vertical_glyphs->find(code);
    if (it != vm.vertical_glyphs->end()) return it->second;
  }
  return VerticalGlyphMetrics{vm.vertical_advance, width / 2, vm.vertical_origin_y};
}

// Collects one glyph of vertical writing and moves the pen down: the glyph hangs from its
// vertical origin at the pen. The extractor takes a vertical glyph's matrix at the foot of
// its cell, and its advance as the height of the cell.
void add_vertical_glyph(InterpreterState& st, const GlyphClipTest& clip_test, float m[6],
                        int code, size_t length, float width, bool keep) {
  GraphicsTextState& gs = st.gs;
  const VerticalGlyphMetrics v = vertical_glyph(*gs.vertical, code, width);
  if (keep) {
    ShownGlyph& glyph = next_glyph_slot(st);
    rendering_matrix_origin(gs, m);
    glyph.clipped = clip_test.box_clipped(m, -v.origin_x, v.advance, width - v.origin_x, 0);
    std::copy(m, m + 6, glyph.glyph_matrix);
    glyph.glyph_matrix[4] = m[4] - v.origin_x * m[0] + v.advance * m[2];
    glyph.glyph_matrix[5] = m[5] - v.origin_x * m[1] + v.advance * m[3];
    glyph.advance = -v.advance;
    // A code that shows no character is kept out of the text like a clipped glyph.
    if (!clean_code_points(gs.unicode_map, code, glyph.code_points)) glyph.clipped = true;
    glyph.first_code_point = glyph.code_points[0];
  }
  float ty = v.advance * gs.font_size + gs.char_spacing;
  if (takes_word_spacing(code, length)) ty += gs.word_spacing;
  gs.text_matrix[4] += ty * gs.text_matrix[2];
  gs.text_matrix[5] += ty * gs.text_matrix[3];
}

void emit_plain(InterpreterState& st) {
  for (size_t k = 0; k < st.glyph_count; ++k) {
    const ShownGlyph& g = st.glyphs[k];
    if (g.clipped) continue;
    emit(st, g.code_points[0], g.advance, g.glyph_matrix, true);
    for (size_t i = 1; i < g.code_points.size(); ++i) {
      emit(st, g.code_points[i], 0, g.glyph_matrix, false);
    }
  }
}

// Lines the glyphs of the string up with the entry's text: a common prefix and suffix keep
// their own positions, the middle text goes to the middle glyphs in order.
void emit_with_actual_text(InterpreterState& st, std::vector<int>& text) {
  const size_t glyph_total = st.glyph_count;
  const size_t text_total = text.size();
  const std::vector<ShownGlyph>& g = st.glyphs;
  size_t p = 0;
  while (p < std::min(glyph_total, text_total) && text[p] == g[p].first_code_point) ++p;
  for (size_t k = 0; k < p; ++k) {
    if (!g[k].clipped) emit(st, g[k].first_code_point, g[k].advance, g[k].glyph_matrix, true);
  }
  if (p == glyph_total) {
    text.erase(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(glyph_total));
    return;
  }
  size_t j = text_total;
  size_t i = glyph_total;
  while (p < j && p < i && text[j - 1] == g[i - 1].first_code_point) {
    --j;
    --i;
  }
  size_t t = p;
  for (size_t k = p; k < i; ++k) {
    if (g[k].clipped) continue;
    if (t < j) {
      emit(st, text[t], g[k].advance, g[k].glyph_matrix, true);
      ++t;
    } else {
      emit(st, g[k].first_code_point, g[k].advance, g[k].glyph_matrix, false);
    }
  }
  if (i == glyph_total) {
    text.erase(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(t));
    return;
  }
  if (t < j) {
    float m[6] = {1, 0, 0, 1, 0, 0};
    if (i > 0) {
      const ShownGlyph& last = g[i - 1];
      std::copy(last.glyph_matrix, last.glyph_matrix + 6, m);
      m[4] = last.glyph_matrix[4] + last.advance * last.glyph_matrix[0];
      m[5] = last.glyph_matrix[5] + last.advance * last.glyph_matrix[1];
    }
    for (size_t k = t; k < j; ++k) emit(st, text[k], 0, m, false);
  }
  for (size_t k = i; k < glyph_total; ++k) {
    if (!g[k].clipped) emit(st, g[k].first_code_point, g[k].advance, g[k].glyph_matrix, true);
  }
  text.clear();
}

// WinAnsiEncoding as code points, built once per process for byte strings of /ActualText.
const std::map<int, int>& win_ansi_map() {
  static const std::map<int, int> map =
      glyph_name_table_to_unicode_map(fz_glyph_name_from_win_ansi);
  return map;
}

void decode_actual_text_bytes(const std::vector<uint8_t>& s, std::vector<int>& out) {
  out.clear();
  if (s.empty()) return;
  const bool be = s.size() >= 2 && s[0] == 0xFE && s[1] == 0xFF;
  const bool le = s.size() >= 2 && s[0] == 0xFF && s[1] == 0xFE;
  if (be || le) {
    if (s.size() < 4) return;
    const size_t units = (s.size() - 2) / 2;
    auto unit_at = [&](size_t k) -> int {
      const uint8_t x = s[2 + 2 * k];
      const uint8_t y = s[3 + 2 * k];
      return be ? (x << 8) | y : (y << 8) | x;
    };
    for (size_t k = 0; k < units; ++k) {
      const int u = unit_at(k);
      if (u == 0) continue;
      if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
        const int low = unit_at(k + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.push_back(0x10000 + (u - 0xD800) * 0x400 + (low - 0xDC00));
          ++k;
          continue;
        }
      }
      out.push_back(u);
    }
  } else {
    const std::map<int, int>& win_ansi = win_ansi_map();
    for (const uint8_t b : s) {
      if (b < 0x80) {
        if (b != 0) out.push_back(b);
        continue;
      }
      auto it = win_ansi.find(b);
      const int v = it == win_ansi.end() ? b : it->second;
      if (v >= 1 && v <= 0x10FFFF) out.push_back(v);
    }
  }
  for (int& v : out) {
    if (v == 0x2028 || v == 0x2029) v = 0x0A;
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](int v) { return !is_usable_code_point(v); }),
            out.end());
}

// The /ActualText of one property dictionary's text; empty when it has none.
std::vector<int> actual_text_of_dict(const std::string& raw) {
  std::vector<int> result;
  const std::vector<uint8_t> text(raw.begin(), raw.end());
  const char* begin = raw.data();
  const char* end = begin + raw.size();
  size_t pos = 0;
  skip_whitespace_and_comments(begin, end, pos);
  if (pos + 1 >= text.size() || text[pos] != '<' || text[pos + 1] != '<') return result;
  pos += 2;
  ContentOperand key;
  ContentOperand value;
  while (true) {
    skip_whitespace_and_comments(begin, end, pos);
    if (pos >= text.size()) break;
    if (pos + 1 < text.size() && text[pos] == '>' && text[pos + 1] == '>') break;
    key = ContentOperand();
    if (!read_operand(text, pos, key)) {
      ++pos;
      continue;
    }
    if (key.kind != 1) continue;
    value = ContentOperand();
    if (!read_operand(text, pos, value)) continue;
    if (key.name == "ActualText" && value.kind == 2) {
      decode_actual_text_bytes(value.bytes, result);
      break;
    }
  }
  return result;
}

}  // namespace

int bidi_direction(int code_point, int& carry) {
  // Latin letters and digits (classes L and EN) are the bulk of most text: no table for them.
  if ((code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
      (code_point >= '0' && code_point <= '9')) {
    carry = 0;
    return 0;
  }
  const uint32_t cp = (code_point >= 1 && code_point <= 0x10FFFF)
                          ? static_cast<uint32_t>(code_point)
                          : static_cast<uint32_t>(kReplacement);
  int value = 0;
  switch (ucdn_get_bidi_class(cp)) {
    case UCDN_BIDI_CLASS_R:
    case UCDN_BIDI_CLASS_AL:
    case UCDN_BIDI_CLASS_AN:
      value = 1;
      break;
    case UCDN_BIDI_CLASS_CS:
    case UCDN_BIDI_CLASS_NSM:
    case UCDN_BIDI_CLASS_BN:
    case UCDN_BIDI_CLASS_B:
    case UCDN_BIDI_CLASS_S:
    case UCDN_BIDI_CLASS_WS:
    case UCDN_BIDI_CLASS_ON:
      value = carry;
      break;
    default:
      value = 0;
      break;
  }
  carry = value;
  return value;
}

void show_text_string(InterpreterState& st, const std::vector<uint8_t>& bytes) {
  GraphicsTextState& gs = st.gs;
  // Without a font a reader has nothing to draw the string with: it shows nothing and the pen
  // stays.
  if (bytes.empty() || gs.unicode_map == nullptr) return;
  const float th = gs.horizontal_scaling / 100;
  float m[6];
  rendering_matrix_linear(gs, m);
  GlyphInk ink(gs, st.budget.ink_boxes);
  const GlyphClipTest clip_test(gs, m, ink);
  st.glyph_count = 0;
  // Glyphs past what the page may still emit could never be shown; they only move the pen.
  const size_t keep = std::min(bytes.size(), st.budget.chars_left);
  if (st.glyphs.size() < keep) st.glyphs.reserve(keep);
  size_t pos = 0;
  while (pos < bytes.size()) {
    uint32_t code_value = 0;
    size_t length = 1;
    next_code(gs, bytes, pos, code_value, length);
    pos += length;
    const int code = static_cast<int>(code_value);
    const float advance = glyph_width(gs, code);
    if (gs.vertical) {
      add_vertical_glyph(st, clip_test, m, code, length, advance, st.glyph_count < keep);
      continue;
    }
    if (st.glyph_count < keep) {
      ShownGlyph& glyph = next_glyph_slot(st);
      glyph.advance = advance;
      if (advance < 0) {
        // A negative width moves the pen back, but the glyph is drawn from its origin on: its
        // box holds its ink (none known: nothing of the box lies right of the origin).
        Rect drawn;
        glyph.advance = ink.box(code, drawn) ? std::max(drawn.x1, 0.0f) : 0.0f;
      }
      rendering_matrix_origin(gs, m);
      std::copy(m, m + 6, glyph.glyph_matrix);
      if (gs.turned_glyphs) {
        // The character stands where the turned glyph is drawn, its box as wide as that.
        glyph.glyph_matrix[4] += gs.glyph_x0 * m[0];
        glyph.glyph_matrix[5] += gs.glyph_x0 * m[1];
        glyph.advance = gs.glyph_x1 - gs.glyph_x0;
      }
      glyph.clipped =
          clip_test.clipped(glyph.glyph_matrix[4], glyph.glyph_matrix[5], glyph.advance, code);
      if (!clean_code_points(gs.unicode_map, code, glyph.code_points)) glyph.clipped = true;
      glyph.first_code_point = glyph.code_points[0];
    }
    float tx = advance * gs.font_size + gs.char_spacing;
    if (takes_word_spacing(code, length)) tx += gs.word_spacing;
    tx *= th;
    gs.text_matrix[4] += tx * gs.text_matrix[0];
    gs.text_matrix[5] += tx * gs.text_matrix[1];
  }
  if (st.glyph_count == 0) return;
  if (std::vector<int>* text = st.actual_text_stack.innermost_pending()) {
    emit_with_actual_text(st, *text);
    st.actual_text_stack.note_taken();
    return;
  }
  emit_plain(st);
}

void flush_actual_text(InterpreterState& st, std::vector<int>& entry) {
  if (entry.empty()) return;
  float m[6];
  rendering_matrix_linear(st.gs, m);
  rendering_matrix_origin(st.gs, m);
  GlyphInk ink(st.gs, st.budget.ink_boxes);
  if (GlyphClipTest(st.gs, m, ink).clipped(m[4], m[5], 0, -1)) {
    entry.clear();
    return;
  }
  for (const int v : entry) {
    if (v >= 1 && v <= 0x10FFFF) emit(st, v, 0, m, true);
  }
  entry.clear();
}

std::vector<int> decode_actual_text(const std::vector<ContentOperand>& operands) {
  for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
    if (it->kind != 4 || it->raw.empty()) continue;
    std::vector<int> text = actual_text_of_dict(it->raw);
    if (!text.empty()) return text;
  }
  return {};
}

}  // namespace KorExtract
