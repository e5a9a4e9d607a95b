// Advance widths of one font object, from its width arrays, its program and the built-in
// approximations. The per-page getter is a member of KorPdfDocument.
#pragma once

#include <string>

#include "cmap/code_to_unicode_map.h"
#include "fonts/font_width_map.h"
#include "pdf/document.h"

namespace KorExtract {

// unicode: the font's code-to-Unicode map, used to reach glyphs in its program; may be null.
FontWidthMap build_font_width_map(KorPdfDocument& doc, int font_obj_id,
                                  const CodeToUnicodeMap* unicode);

}  // namespace KorExtract
