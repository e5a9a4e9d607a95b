#include "fonts/glyph_grid.h"

#include <cstdlib>

namespace KorExtract {
namespace {

// Source index for grid cell i of a line `extent` pixels long: the cell's centre, in single
// precision, truncated and clamped.
unsigned source_index(int i, unsigned extent) {
  const float position = (static_cast<float>(i) + 0.5f) / 32.0f * static_cast<float>(extent);
  long index = static_cast<long>(position);
  if (index < 0) index = 0;
  if (index > static_cast<long>(extent) - 1) index = static_cast<long>(extent) - 1;
  return static_cast<unsigned>(index);
}

}  // namespace

bool load_glyph_for_grid(FT_Face face, unsigned glyph_index, int& contours) {
  contours = -1;
  if (face == nullptr) return false;
  if (FT_Set_Pixel_Sizes(face, 0, kGlyphRenderPixels) != 0) return false;
  if (FT_Load_Glyph(face, glyph_index, FT_LOAD_DEFAULT) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) contours = slot->outline.n_contours;
  return true;
}

GlyphGridRender render_loaded_glyph_grid(FT_Face face, GlyphGrid& grid) {
  grid.fill(0);
  if (face == nullptr || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) {
    return GlyphGridRender::failed;
  }
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.width == 0 || bitmap.rows == 0) return GlyphGridRender::blank;
  stretch_bitmap_to_grid(bitmap, grid);
  return GlyphGridRender::drawn;
}

void stretch_bitmap_to_grid(const FT_Bitmap& bitmap, GlyphGrid& grid) {
  grid.fill(0);
  const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  if (bitmap.buffer == nullptr || bitmap.width == 0 || bitmap.rows == 0) return;
  // A negative pitch means the rows are stored bottom-up: the buffer starts at the last row.
  const size_t stride = static_cast<size_t>(std::labs(static_cast<long>(bitmap.pitch)));
  for (int j = 0; j < kGlyphGridSize; ++j) {
    const unsigned y = source_index(j, bitmap.rows);
    const size_t stored_row = bitmap.pitch >= 0 ? y : bitmap.rows - 1 - y;
    const unsigned char* row = bitmap.buffer + stored_row * stride;
    for (int k = 0; k < kGlyphGridSize; ++k) {
      const unsigned x = source_index(k, bitmap.width);
      const size_t byte = mono ? x / 8 : x;
      if (byte >= stride) continue;  // a pitch narrower than the width claims
      const bool on = mono ? (row[byte] >> (7 - x % 8)) & 1u : row[byte] >= 128;
      if (on) grid[j / 2] |= uint64_t(1) << ((j % 2) * 32 + k);
    }
  }
}

}  // namespace KorExtract
