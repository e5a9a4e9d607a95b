#include "fonts/glyph_shape_recognizer.h"

#include <algorithm>
#include <array>
#include <bit>

#include "data/glyph_templates.h"

namespace KorExtract {
namespace {

constexpr int kMinContours = 1;
constexpr int kMaxContours = 5;
// A guess is worse than no value: the best character must cover this share of the pixels
// that it and the glyph set, and beat every other character by this much. Many templates are
// the same filled bar (l, I, |, -, ...), so any rectangle ties and reads as nothing.
// Measured with tools/kor_glyph_shapes on the five template typefaces: 92.8% of their
// characters read right and none wrong; on other typefaces 3.4% read wrong (37.7% with a score
// of 0.3 and no margin), on DejaVu Sans' symbols 6.6% (90.9%).
constexpr float kMinScore = 0.7f;
constexpr float kMinMargin = 0.05f;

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

GlyphGridMatch match_glyph_grid(const GlyphGrid& grid, int contours) {
  // Every set lists the same characters in the same order: the best score per character.
  std::array<float, kGlyphTemplateSetSize> by_character{};
  std::array<bool, kGlyphTemplateSetSize> seen{};
  for (size_t i = 0; i < kGlyphTemplateCount; ++i) {
    const GlyphTemplate& record = glyph_template_table[i];
    if (record.contour_count != contours) continue;
    int inter = 0;
    int uni = 0;
    for (size_t w = 0; w < grid.size(); ++w) {
      inter += std::popcount(grid[w] & record.bitmap[w]);
      uni += std::popcount(grid[w] | record.bitmap[w]);
    }
    // Two empty grids are the same picture.
    const float score = uni > 0 ? static_cast<float>(inter) / static_cast<float>(uni) : 1.0f;
    const size_t c = i % kGlyphTemplateSetSize;
    by_character[c] = seen[c] ? std::max(by_character[c], score) : score;
    seen[c] = true;
  }
  GlyphGridMatch match;
  for (size_t c = 0; c < kGlyphTemplateSetSize; ++c) {
    if (!seen[c]) continue;
    if (match.character < 0 || by_character[c] > match.score) {
      if (match.character >= 0) match.runner_up = std::max(match.runner_up, match.score);
      match.character = static_cast<int>(c);
      match.score = by_character[c];
    } else {
      match.runner_up = std::max(match.runner_up, by_character[c]);
    }
  }
  return match;
}

std::vector<int> recognise_glyph_grid(const GlyphGrid& grid, int contours) {
  const GlyphGridMatch match = match_glyph_grid(grid, contours);
  if (match.character < 0 || match.score <= kMinScore ||
      match.score - match.runner_up < kMinMargin) {
    return {};
  }
  const GlyphTemplate& record = glyph_template_table[static_cast<size_t>(match.character)];
  return decode_template_text(record.text, sizeof record.text);
}

std::vector<int> run_micro_ocr_on_glyph(FT_Face face, int glyph_index) {
  if (face == nullptr || glyph_index < 0) return {};
  int contours = -1;
  if (!load_glyph_for_grid(face, static_cast<unsigned>(glyph_index), contours)) return {};
  // An outline without contours draws nothing: a space, as a blank rendering is.
  if (contours == 0) return {32};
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
