#include "fonts/glyph_shape_recognizer.h"

#include <bit>

#include "data/glyph_templates.h"

namespace KorExtract {
namespace {

constexpr int kMinContours = 1;
constexpr int kMaxContours = 5;
constexpr float kMinScore = 0.3f;

// Lead bytes take their continuation bytes' low six bits unchecked: the texts are our own.
std::vector<int> decode_template_text(const char* text, size_t size) {
  std::vector<int> out;
  size_t i = 0;
  while (i < size && text[i] != '\0') {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    int value = 0;
    if (lead < 0x80) {
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, value = lead & 0x07;
    } else {
      ++i;
      continue;
    }
    ++i;
    for (int n = 0; n < extra && i < size; ++n, ++i) {
      value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    if (value != 0) out.push_back(value);
  }
  return out;
}

}  // namespace

std::vector<int> recognise_glyph_grid(const GlyphGrid& grid, int contours) {
  float best = 0.0f;
  const GlyphTemplate* best_record = nullptr;
  for (const GlyphTemplate& record : glyph_template_table) {
    if (record.contour_count != contours) continue;
    int inter = 0;
    int uni = 0;
    for (size_t w = 0; w < grid.size(); ++w) {
      inter += std::popcount(grid[w] & record.bitmap[w]);
      uni += std::popcount(grid[w] | record.bitmap[w]);
    }
    if (uni > 0) {
      const float score = static_cast<float>(inter) / static_cast<float>(uni);
      if (score > best) best = score, best_record = &record;
    } else {
      if (best < 1.0f) best = 1.0f, best_record = &record;
      break;
    }
  }
  if (best <= kMinScore || best_record == nullptr) return {};
  return decode_template_text(best_record->text, sizeof best_record->text);
}

std::vector<int> run_micro_ocr_on_glyph(FT_Face face, int glyph_index) {
  if (face == nullptr || glyph_index < 0) return {};
  int contours = -1;
  if (!load_glyph_for_grid(face, static_cast<unsigned>(glyph_index), contours)) return {};
  if (contours < kMinContours || contours > kMaxContours) return {};
  GlyphGrid grid;
  switch (render_loaded_glyph_grid(face, grid)) {
    case GlyphGridRender::failed:
      return {};
    case GlyphGridRender::blank:
      return {32};
    case GlyphGridRender::drawn:
      break;
  }
  return recognise_glyph_grid(grid, contours);
}

bool apply_heuristic_vni_tcvn3(const std::string& font_name, int code, int& out) {
  if (font_name.empty() || code >= 256) return false;
  const bool legacy = font_name.find("VNI") != std::string::npos ||
                      font_name.find(".Vn") != std::string::npos ||
                      font_name.find("VN") != std::string::npos;
  if (!legacy || code < 32 || code > 126) return false;
  out = code;
  return true;
}

}  // namespace KorExtract
