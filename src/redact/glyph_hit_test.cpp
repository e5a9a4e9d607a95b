#include "redact/glyph_hit_test.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cmap/codespace_ranges.h"
#include "extract/glyph_box.h"
#include "fonts/display_matrix.h"

namespace korvane {

namespace {

// The code at bytes[p] and its length: the longest prefix (up to n bytes) that a codespace
// range of that length holds, else the single byte.
uint32_t read_code(const uint8_t* bytes, size_t size, size_t p, int n,
                   const KorExtract::CodespaceList* ranges, int& length) {
  int k = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), size - p));
  if (k >= 2) {
    if (ranges == nullptr) {
      uint32_t code = 0;
      for (int i = 0; i < k; ++i) code = (code << 8) | bytes[p + static_cast<size_t>(i)];
      length = k;
      return code;
    }
    if (!ranges->empty()) {
      size_t len = 1;
      const uint32_t code = KorExtract::read_codespace_code(bytes, size, p, static_cast<size_t>(k),
                                                            *ranges, len);
      length = static_cast<int>(len);
      return code;
    }
  }
  length = 1;
  return bytes[p];
}

// A glyph's vertical displacement and origin: its /W2 entry, else the font's /DW2 with the
// origin at half the width.
KorExtract::VerticalGlyphMetrics vertical_glyph(const KorExtract::KorFontVerticalMetrics& vm,
                                                int code, float width) {
  if (vm.vertical_glyphs) {
    auto it = vm.vertical_glyphs->find(code);
    if (it != vm.vertical_glyphs->end()) return it->second;
  }
  return KorExtract::VerticalGlyphMetrics{vm.vertical_advance, width / 2, vm.vertical_origin_y};
}

// The TJ number for a pen movement of pending (text space over the size). A removed glyph
// whose advance is not finite put the glyphs after it out of reach: the largest movement of
// that direction keeps them far off the page, where 0 would draw them in its place.
float writable_adjustment(float pending) {
  const float thousandths = pending * 1000.0f;
  if (std::isfinite(thousandths)) return thousandths;
  const float far = std::numeric_limits<float>::max();
  return thousandths > 0 ? far : -far;
}

// Whether some whole k puts k step in [lo, hi], a step of 0 standing for k = 0 alone. The
// bounds widen by a millionth of a step so that rounding never loses a repetition that only
// touches; a bound that is not a number counts as reached.
bool lattice_reaches(double lo, double hi, double step) {
  if (std::isnan(lo) || std::isnan(hi)) return true;
  if (!(step > 0) || !std::isfinite(step)) {
    constexpr double kTouch = 1e-6;
    return lo <= kTouch && hi >= -kTouch;
  }
  return std::ceil(lo / step - 1e-6) <= std::floor(hi / step + 1e-6);
}

// The page box of the glyph-space rectangle (x0, y0)-(x1, y1) under the glyph's matrix.
KorExtract::Rect glyph_box(const RedactMatrix& g, float x0, float y0, float x1, float y1) {
  return KorExtract::transform_rect(KorExtract::Rect{x0, y0, x1, y1},
                                    KorExtract::DisplayMatrix{g[0], g[1], g[2], g[3], g[4], g[5]});
}

// Whether a zone lies within reach (page units) of the box, where ink standing out of it is
// looked for, as extraction looks for it at a clip (half an em); repeated content may reach
// anywhere.
bool within_reach(const KorRedactArea& area, const KorExtract::Rect& box, float reach) {
  if (area.repeats) return true;
  for (const KorRedactZone& z : area.zones) {
    if (z.x0 < box.x1 + reach && z.y0 < box.y1 + reach && z.x1 > box.x0 - reach &&
        z.y1 > box.y0 - reach) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool area_takes_glyph(const KorRedactArea& area, const KorExtract::Rect& core) {
  for (const KorRedactZone& z : area.zones) {
    const KorExtract::Rect zone{z.x0, z.y0, z.x1, z.y1};
    if (!area.repeats) {
      if (KorExtract::area_meets_core(zone, core)) return true;
      continue;
    }
    if (!(zone.x0 <= zone.x1 && zone.y0 <= zone.y1 && core.x0 <= core.x1 && core.y0 <= core.y1)) {
      continue;
    }
    if (area.dense) return true;
    // The translations that make the core meet the zone, taken to cell space: their bounding
    // box there holds them all, so a repetition inside it may be one that does not meet (the
    // safe side) but none that meets is missed.
    const double tx0 = double(zone.x0) - core.x1, tx1 = double(zone.x1) - core.x0;
    const double ty0 = double(zone.y0) - core.y1, ty1 = double(zone.y1) - core.y0;
    const RedactMatrix& m = area.to_cell;
    const double us[2] = {m[0] * tx0, m[0] * tx1}, uc[2] = {m[2] * ty0, m[2] * ty1};
    const double vs[2] = {m[1] * tx0, m[1] * tx1}, vc[2] = {m[3] * ty0, m[3] * ty1};
    const double u0 = std::min(us[0], us[1]) + std::min(uc[0], uc[1]);
    const double u1 = std::max(us[0], us[1]) + std::max(uc[0], uc[1]);
    const double v0 = std::min(vs[0], vs[1]) + std::min(vc[0], vc[1]);
    const double v1 = std::max(vs[0], vs[1]) + std::max(vc[0], vc[1]);
    if (lattice_reaches(u0, u1, area.xstep) && lattice_reaches(v0, v1, area.ystep)) return true;
  }
  return false;
}

void concat_matrix(const RedactMatrix& a, const RedactMatrix& b, RedactMatrix& out) {
  const RedactMatrix r{a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                       a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                       a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
  out = r;
}

void translate_line_matrix(KorRedactTextState& state, float tx, float ty) {
  RedactMatrix& m = state.line_matrix;
  m[4] += tx * m[0] + ty * m[2];
  m[5] += tx * m[1] + ty * m[3];
  state.text_matrix = m;
}

std::array<float, 4> transform_rect_bbox(const RedactMatrix& m, float x0, float y0, float x1,
                                         float y1) {
  const float xs[4] = {x0, x1, x0, x1};
  const float ys[4] = {y0, y0, y1, y1};
  std::array<float, 4> box{};
  for (int i = 0; i < 4; ++i) {
    const float x = m[0] * xs[i] + m[2] * ys[i] + m[4];
    const float y = m[1] * xs[i] + m[3] * ys[i] + m[5];
    if (i == 0) {
      box = {x, y, x, y};
    } else {
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
  }
  return box;
}

KorRedactFontMetrics redact_font_metrics(const KorExtract::FontWidthMap* widths, int code_bytes,
                                         const KorExtract::CodespaceList* ranges,
                                         const KorExtract::KorFontVerticalMetrics* vmetrics) {
  KorRedactFontMetrics font;
  if (code_bytes > 0) font.code_bytes = code_bytes;
  if (ranges != nullptr && !ranges->empty()) {
    font.ranges = ranges;
    for (const KorExtract::KorCodeSpaceRange& r : *ranges) {
      font.code_bytes = std::max(font.code_bytes, r.num_bytes);
    }
  }
  font.widths = widths;
  if (widths != nullptr) {
    if (auto d = widths->find(-1); d != widths->end()) font.default_width = d->second;
  }
  if (vmetrics != nullptr) {
    font.ascent = vmetrics->ascent;
    font.descent = vmetrics->descent;
    if (vmetrics->wmode == 1) font.vertical = vmetrics;
    font.turned_glyphs = vmetrics->turned_glyphs;
    font.glyph_x0 = vmetrics->glyph_x0;
    font.glyph_x1 = vmetrics->glyph_x1;
  }
  return font;
}

bool hit_test_string(const uint8_t* bytes, size_t size, KorRedactTextState& state,
                     const KorRedactFontMetrics& font, const RedactMatrix& ctm,
                     const KorRedactArea& area, TjSegmentSink& sink,
                     KorExtract::InkBoxReader* ink_boxes) {
  if (size == 0) return false;
  const int n = font.code_bytes;
  const KorExtract::CodespaceList* ranges = font.ranges;
  const KorExtract::FontWidthMap* width_map = font.widths;
  const float ascent = font.ascent, descent = font.descent;
  const KorExtract::KorFontVerticalMetrics* vertical = font.vertical;

  const float tfs = state.font_size;
  const float th = state.horizontal_scale / 100.0f;
  const float tc = state.char_spacing;
  // The size's magnitude decides: a negative size mirrors the glyphs but its spacing still
  // divides by the signed size.
  const bool size_divides = std::fabs(tfs) > 0.001f;
  RedactMatrix& tm = state.text_matrix;
  // Only the pen position changes along the string: the linear part of the glyph-to-page
  // matrix is taken once, and its translation per glyph with the same products and sums.
  const RedactMatrix glyph_linear{tfs * th * tm[0], tfs * th * tm[1], tfs * tm[2], tfs * tm[3],
                                  0, 0};
  RedactMatrix g;
  concat_matrix(glyph_linear, ctm, g);
  // Ink boxes place horizontal glyphs; a turned Type3 glyph's character stands away from it.
  KorExtract::InkBoxReader* const ink_reader =
      font.ink != nullptr && vertical == nullptr && !font.turned_glyphs ? ink_boxes : nullptr;
  const float em = std::sqrt(std::fabs(g[0] * g[3] - g[1] * g[2]));  // the glyph size on the page

  bool removed_any = false;
  float pending = 0;  // pen movement over removed glyphs, in text space over the size
  size_t kept_start = 0, kept_end = 0;  // the run of kept code bytes not yet handed on
  size_t p = 0;
  while (p < size) {
    int k = 1;
    const uint32_t code = read_code(bytes, size, p, n, ranges, k);
    float w = font.default_width;
    if (width_map != nullptr) {
      if (auto it = width_map->find(static_cast<int>(code)); it != width_map->end()) w = it->second;
    }
    // Only the one-byte code 32 takes word spacing, as extraction and renderers apply it.
    const float tw = (k == 1 && code == 32) ? state.word_spacing : 0.0f;

    const float e = tm[4] + state.rise * tm[2];
    const float f = tm[5] + state.rise * tm[3];
    g[4] = e * ctm[0] + f * ctm[2] + ctm[4];
    g[5] = e * ctm[1] + f * ctm[3] + ctm[5];
    // In vertical writing a glyph hangs from its vertical origin at the pen and the pen runs
    // down the column by the glyph's vertical displacement, as extraction places it.
    KorExtract::VerticalGlyphMetrics v{};
    if (vertical != nullptr) v = vertical_glyph(*vertical, static_cast<int>(code), w);
    KorExtract::Rect ink;
    int inked = ink_reader != nullptr ? -1 : 0;  // -1: not read yet
    auto read_ink = [&] {
      if (inked < 0) inked = ink_reader->box(*font.ink, static_cast<int>(code), ink) ? 1 : 0;
      return inked == 1;
    };
    // A negative width moves the pen back; the glyph is drawn from its origin over its ink.
    const float box_width = w >= 0 || vertical != nullptr ? w
                            : read_ink()                 ? std::max(ink.x1, 0.0f)
                                                         : 0.0f;
    // The rule by which extraction keeps a glyph on the page, with the zone as the area.
    const KorExtract::Rect box =
        vertical != nullptr
            ? glyph_box(g, -v.origin_x, v.advance, w - v.origin_x, 0)
        : font.turned_glyphs ? glyph_box(g, font.glyph_x0, descent, font.glyph_x1, ascent)
                             : glyph_box(g, 0, descent, box_width, ascent);
    const KorExtract::Rect core = KorExtract::core_of(box);
    // A glyph placed by numbers single precision cannot hold is drawn nowhere: it is kept, and
    // its NaN box would otherwise meet every zone.
    const bool placed = std::isfinite(core.x0) && std::isfinite(core.y0) &&
                        std::isfinite(core.x1) && std::isfinite(core.y1);
    bool removed = placed && area_takes_glyph(area, core);
    if (placed && !removed && ink_reader != nullptr && within_reach(area, box, em / 2) &&
        read_ink()) {
      const KorExtract::Rect drawn = glyph_box(g, ink.x0, ink.y0, ink.x1, ink.y1);
      removed = KorExtract::ink_stands_out(box, drawn) &&
                area_takes_glyph(area, KorExtract::core_of(drawn));
    }

    if (removed) {
      removed_any = true;
      if (kept_end > kept_start) sink.kept(bytes + kept_start, kept_end - kept_start);
      kept_start = kept_end = p + static_cast<size_t>(k);
      const float along = vertical != nullptr ? v.advance : w;
      pending -= size_divides ? along + (tc + tw) / tfs : along + (tc + tw);
    } else {
      if (pending != 0) {
        sink.adjustment(writable_adjustment(pending));
        pending = 0;
        kept_start = p;
      }
      kept_end = p + static_cast<size_t>(k);
    }

    if (vertical != nullptr) {
      const float ty = v.advance * tfs + tc + tw;
      tm[4] += ty * tm[2];
      tm[5] += ty * tm[3];
    } else {
      const float tx = (w * tfs + tc + tw) * th;
      tm[4] += tx * tm[0];
      tm[5] += tx * tm[1];
    }
    p += static_cast<size_t>(k);
  }
  if (kept_end > kept_start) sink.kept(bytes + kept_start, kept_end - kept_start);
  if (pending != 0) sink.adjustment(writable_adjustment(pending));
  return removed_any;
}

namespace {

template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

class SegmentList : public TjSegmentSink {
 public:
  void kept(const uint8_t* bytes, size_t size) override {
    segments.push_back(TjSegment{false, std::vector<uint8_t>(bytes, bytes + size), 0});
  }
  void adjustment(float thousandths) override {
    segments.push_back(TjSegment{true, {}, thousandths});
  }
  std::vector<TjSegment> segments;
};

}  // namespace

std::vector<TjSegment> compute_tj_segments(
    const uint8_t* bytes, size_t size, KorRedactTextState& state, const RedactMatrix& ctm,
    const std::vector<KorRedactZone>& zones, const KorExtract::PageFontWidthMaps& widths,
    const KorExtract::PageFontCodeBytesMap& code_bytes,
    const KorExtract::PageFontCodespaceMap& codespaces,
    const KorExtract::PageFontVerticalMetricsMap& vmetrics) {
  const std::string& font = state.font_name;
  const auto* width_map = find_in(widths, font);
  const int* n = find_in(code_bytes, font);
  const auto* ranges = find_in(codespaces, font);
  const KorRedactFontMetrics metrics =
      redact_font_metrics(width_map != nullptr ? width_map->get() : nullptr,
                          n != nullptr ? *n : 0, ranges != nullptr ? ranges->get() : nullptr,
                          find_in(vmetrics, font));
  SegmentList list;
  KorRedactArea area;
  area.zones = zones;
  hit_test_string(bytes, size, state, metrics, ctm, area, list);
  return std::move(list.segments);
}

}  // namespace korvane
