#include "redact/glyph_hit_test.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

bool zone_meets(const KorRedactZone& z, float minx, float miny, float maxx, float maxy) {
  return std::min(z.x1, maxx) >= std::max(z.x0, minx) &&
         std::min(z.y1, maxy) >= std::max(z.y0, miny);
}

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
    for (int m = k; m >= 1; --m) {
      uint32_t code = 0;
      for (int i = 0; i < m; ++i) code = (code << 8) | bytes[p + static_cast<size_t>(i)];
      for (const KorExtract::KorCodeSpaceRange& r : *ranges) {
        if (r.num_bytes == m && r.low <= code && code <= r.high) {
          length = m;
          return code;
        }
      }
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

}  // namespace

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

std::vector<TjSegment> compute_tj_segments(
    const uint8_t* bytes, size_t size, KorRedactTextState& state, const RedactMatrix& ctm,
    const std::vector<KorRedactZone>& zones, const KorExtract::PageFontWidthMaps& widths,
    const KorExtract::PageFontCodeBytesMap& code_bytes,
    const KorExtract::PageFontCodespaceMap& codespaces,
    const KorExtract::PageFontVerticalMetricsMap& vmetrics) {
  std::vector<TjSegment> segments;
  if (size == 0) return segments;
  const std::string& font = state.font_name;

  int n = 1;
  if (auto it = code_bytes.find(font); it != code_bytes.end() && it->second > 0) n = it->second;
  const KorExtract::CodespaceList* ranges = nullptr;
  if (auto it = codespaces.find(font); it != codespaces.end() && it->second && !it->second->empty()) {
    ranges = it->second.get();
    for (const KorExtract::KorCodeSpaceRange& r : *ranges) n = std::max(n, r.num_bytes);
  }
  const KorExtract::FontWidthMap* width_map = nullptr;
  if (auto it = widths.find(font); it != widths.end() && it->second) width_map = it->second.get();
  float default_width = 0.5f;
  if (width_map != nullptr) {
    if (auto d = width_map->find(-1); d != width_map->end()) default_width = d->second;
  }
  float ascent = 0.8f, descent = -0.2f;
  const KorExtract::KorFontVerticalMetrics* vertical = nullptr;
  if (auto it = vmetrics.find(font); it != vmetrics.end()) {
    ascent = it->second.ascent;
    descent = it->second.descent;
    if (it->second.wmode == 1) vertical = &it->second;
  }

  const float tfs = state.font_size;
  const float th = state.horizontal_scale / 100.0f;
  const float tc = state.char_spacing;
  // The size's magnitude decides: a negative size mirrors the glyphs but its spacing still
  // divides by the signed size.
  const bool size_divides = std::fabs(tfs) > 0.001f;
  RedactMatrix& tm = state.text_matrix;

  float pending = 0;  // pen movement over removed glyphs, in text space over the size
  std::vector<uint8_t> kept;
  size_t p = 0;
  while (p < size) {
    int k = 1;
    const uint32_t code = read_code(bytes, size, p, n, ranges, k);
    float w = default_width;
    if (width_map != nullptr) {
      if (auto it = width_map->find(static_cast<int>(code)); it != width_map->end()) w = it->second;
    }
    const float tw = (k <= 2 && code == 32) ? state.word_spacing : 0.0f;

    const RedactMatrix glyph_space{tfs * th * tm[0], tfs * th * tm[1], tfs * tm[2], tfs * tm[3],
                                   tm[4] + state.rise * tm[2], tm[5] + state.rise * tm[3]};
    RedactMatrix g;
    concat_matrix(glyph_space, ctm, g);
    // In vertical writing a glyph hangs from its vertical origin at the pen and the pen runs
    // down the column by the glyph's vertical displacement, as extraction places it.
    KorExtract::VerticalGlyphMetrics v{};
    if (vertical != nullptr) v = vertical_glyph(*vertical, static_cast<int>(code), w);
    const std::array<float, 4> box =
        vertical != nullptr ? transform_rect_bbox(g, -v.origin_x, v.advance, w - v.origin_x, 0)
                            : transform_rect_bbox(g, 0, descent, w, ascent);
    const float dx = (box[2] - box[0]) / 10.0f;
    const float dy = (box[3] - box[1]) / 10.0f;
    bool removed = false;
    for (const KorRedactZone& z : zones) {
      if (zone_meets(z, box[0] + dx, box[1] + dy, box[2] - dx, box[3] - dy)) {
        removed = true;
        break;
      }
    }

    if (removed) {
      if (!kept.empty()) {
        segments.push_back(TjSegment{false, std::move(kept), 0});
        kept.clear();
      }
      const float along = vertical != nullptr ? v.advance : w;
      pending -= size_divides ? along + (tc + tw) / tfs : along + (tc + tw);
    } else {
      if (pending != 0) {
        segments.push_back(TjSegment{true, {}, pending * 1000.0f});
        pending = 0;
      }
      kept.insert(kept.end(), bytes + p, bytes + p + k);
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
  if (!kept.empty()) segments.push_back(TjSegment{false, std::move(kept), 0});
  if (pending != 0) segments.push_back(TjSegment{true, {}, pending * 1000.0f});
  return segments;
}

}  // namespace korvane
