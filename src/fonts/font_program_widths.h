// Glyph advances measured in a font's program, for the codes its width arrays leave open.
#pragma once

#include "cmap/code_to_unicode_map.h"
#include "fonts/font_width_map.h"
#include "pdf/document.h"

namespace KorExtract {

// Adds advances (font units over units per em) for codes without an entry in widths: first
// through the font's Unicode map (may be null), then codes 0..255 of a simple font or the CIDs
// of a composite one. Nothing is added without a FreeType library or a program that opens.
void compute_widths_from_font_program(KorPdfDocument& doc, const KorPdfObject& font,
                                      const CodeToUnicodeMap* unicode, FontWidthMap& widths);

}  // namespace KorExtract
