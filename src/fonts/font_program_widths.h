// Glyph advances measured in a simple font's program, for a font without /Widths.
#pragma once

#include "cmap/code_to_unicode_map.h"
#include "fonts/font_width_map.h"
#include "pdf/document.h"

namespace KorExtract {

// Adds advances (font units over units per em) for codes 0..255 without an entry in widths:
// first through the font's Unicode map (may be null), then through the program's charmaps.
// Nothing is added without a FreeType library or a program that opens. Composite fonts take
// no program advances (their CIDs not in /W take /DW).
void compute_widths_from_font_program(KorPdfDocument& doc, const KorPdfObject& font,
                                      const CodeToUnicodeMap* unicode, FontWidthMap& widths);

}  // namespace KorExtract
