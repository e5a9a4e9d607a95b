// The boxes that a Type3 font's glyph procedures paint, for fonts whose /FontBBox says nothing
// (zero or negative height, as some producers write [0 0 1 -1]).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fonts/page_geometry.h"

namespace KorExtract {

class KorPdfDocument;

// The glyph-space box of one glyph procedure: the box of its d1 operator when that has
// height, else the extent of the paths and images it draws (an image covers the unit square
// of its matrix). False when it declares and draws nothing measurable.
bool type3_glyph_box(const std::vector<uint8_t>& procedure, Rect& box);

// What one glyph procedure of the font draws, in glyph space, as a renderer paints it: past
// its d1 box too, forms of the font's /Resources by what they draw within their /BBox (at
// most kMaxType3GlyphFormDepth deep), images by their unit square; the d1 box when it draws
// nothing measurable. Form contents are read within bytes_left, which they use up.
bool type3_glyph_ink(KorPdfDocument& doc, const std::string& font_dict,
                     const std::vector<uint8_t>& procedure, size_t& bytes_left, Rect& box);

// The font's /CharProcs: glyph name to the object number of its procedure.
std::map<std::string, int> type3_glyph_procedures(KorPdfDocument& doc,
                                                  const std::string& font_dict);

// The union of the glyph boxes of the font's /CharProcs, in glyph space; false when no
// procedure gives one. At most kMaxType3GlyphProcedures procedures and
// kMaxType3GlyphProcedureBytes of their content are read.
bool type3_glyphs_box(KorPdfDocument& doc, const std::string& font_dict, Rect& box);

}  // namespace KorExtract
