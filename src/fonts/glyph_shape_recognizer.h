// Last resorts for a glyph that neither a character map nor a glyph name identifies: the
// legacy Vietnamese font rule and a small recogniser of glyph shapes.
#pragma once

#include <string>
#include <vector>

#include "fonts/glyph_grid.h"

namespace KorExtract {

// Renders the glyph and matches it against the built-in templates: one code point, [32] for a
// glyph that renders to nothing, or empty when it is not recognised. Changes the face's pixel
// size and glyph slot.
std::vector<int> run_micro_ocr_on_glyph(FT_Face face, int glyph_index);

// How a grid compares with the templates of its contour count: the character whose template
// matches best (an index into one template set, -1 when no template has that count), its
// score, and the best score of any other character.
struct GlyphGridMatch {
  int character = -1;
  float score = 0;
  float runner_up = 0;
};
GlyphGridMatch match_glyph_grid(const GlyphGrid& grid, int contours);

// The template match alone: the best character, when it matches clearly (above the score
// threshold) and plainly better than every other character; else empty.
std::vector<int> recognise_glyph_grid(const GlyphGrid& grid, int contours);

// Fonts of the legacy VNI and TCVN3 encodings keep ASCII at codes 32 to 126. True (and
// `out` = `code`) when the name marks such a font and the code is in that range.
bool apply_heuristic_vni_tcvn3(const std::string& font_name, int code, int& out);

}  // namespace KorExtract
