// Which glyph of a font program a simple font's code draws, for every reader of the program
// (Unicode values, ink boxes).
#pragma once

#include <string>

#include "fonts/freetype_library.h"

namespace KorExtract {

// The glyph of a simple font's code: its /Differences name (or a g<index> name of a subset
// whose program has no names), else the code in the face's current charmap, else the same
// tries in each other charmap. The current charmap is selected again afterwards. 0 when none.
FT_UInt simple_font_glyph(FT_Face face, int code, const std::string* name);

}  // namespace KorExtract
