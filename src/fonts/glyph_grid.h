// A glyph rendered small and monochrome and stretched to 32 x 32 pixels: what the glyph-shape
// recogniser compares, and what its template generator stores.
#pragma once

#include <array>
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace KorExtract {

// Pixel (row r, column c), row 0 at the top, is bit ((r % 2) * 32 + c) of word r / 2.
using GlyphGrid = std::array<uint64_t, 16>;

inline constexpr int kGlyphGridSize = 32;
inline constexpr int kGlyphRenderPixels = 16;

// Loads the glyph at 16 pixels per em (the face keeps that size). False on a FreeType error;
// else `contours` is the outline's contour count, -1 when the slot holds no outline.
bool load_glyph_for_grid(FT_Face face, unsigned glyph_index, int& contours);

enum class GlyphGridRender { failed, blank, drawn };

// Renders the loaded glyph monochrome and stretches it over the grid. `blank` when the
// rendering has no rows or no columns (the grid is then empty).
GlyphGridRender render_loaded_glyph_grid(FT_Face face, GlyphGrid& grid);

// The stretch alone, for any bitmap FreeType may hand out: one-bit and 8-bit bitmaps, either
// row order; other pixel modes leave the grid empty. Reads stay inside rows x |pitch| bytes.
void stretch_bitmap_to_grid(const FT_Bitmap& bitmap, GlyphGrid& grid);

inline bool grid_pixel(const GlyphGrid& grid, int row, int column) {
  return (grid[row / 2] >> ((row % 2) * 32 + column)) & 1u;
}

}  // namespace KorExtract
