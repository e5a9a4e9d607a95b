// Glyph names to Unicode: the Adobe Glyph List and the usual naming conventions.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace KorExtract {

// One code point for a glyph name, 0 when nothing matched. Suffixes (".sc") and all but the
// first ligature component are dropped, the f-ligatures are recognised, then the glyph list and
// the uniXXXX, uXXXX[XX], aNN, gNN and plain-number conventions are tried. Numbers that do not
// fit give 0. The value is not range-checked: callers keep what they can use.
int glyph_name_to_unicode(std::string name);

// The Adobe Glyph List 2.0 (4,281 names, each with its first code point), built on first call.
const std::unordered_map<std::string, int>& get_adobe_glyph_map();

// 1 to 6 hex digits as a number; 0 when n is 0 or above 6, or for any other character.
int parse_hex_digits(const char* s, size_t n);

}  // namespace KorExtract
