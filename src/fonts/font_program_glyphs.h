// Which glyph of a font program a simple font's code draws, for every reader of the program
// (Unicode values, ink boxes).
#pragma once

#include <array>
#include <string>

#include "fonts/freetype_library.h"

namespace KorExtract {

// The glyph of a simple font's code: its /Differences name (or a g<index> name of a subset
// whose program has no names), else the code in the face's current charmap, else the same
// tries in each other charmap. The current charmap is selected again afterwards. 0 when none.
FT_UInt simple_font_glyph(FT_Face face, int code, const std::string* name);

// The glyphs a renderer draws a simple font's codes 0..255 with from a TrueType program. It
// uses one table: the last in the program's order of Macintosh Roman (1, 0), Windows Unicode
// (3, 1) and, for a symbolic font, Windows symbol (3, 0); else the first. Each code starts as
// its own glyph in that table (or that of 0xF000 + code). A code its encoding names
// (names[code] not empty) then takes, where found: for a non-symbolic font, the glyph of the
// name's character in a Windows table, or of its Mac OS Roman code in a Macintosh one, else of
// the program's glyph name; for a symbolic font without a Windows symbol table, the glyph of
// that name in the program. The face's current table is selected again afterwards.
std::array<FT_UInt, 256> truetype_drawn_glyphs(FT_Face face, bool symbolic,
                                               const std::array<std::string, 256>& names);

}  // namespace KorExtract
