// Glyph names to Unicode: the Adobe Glyph List and the usual naming conventions.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace KorExtract {

// One code point for a glyph name, 0 when nothing matched. Suffixes (".sc") and all but the
// first ligature component are dropped, the f-ligatures are recognised, then the glyph list and
// the uniXXXX, uXXXX[XX], aNN, gNN and plain-number conventions are tried. Numbers that do not
// fit give 0. The value is not range-checked: callers keep what they can use.
int glyph_name_to_unicode(std::string name);

// The code points of a glyph name, empty when nothing matched: a ligature name with underscores
// (f_f, T_h, uni0041_uni0042) gives each of its parts, and only when every part is readable;
// any other name gives the one value of glyph_name_to_unicode.
std::vector<int> glyph_name_to_code_points(std::string name);

// Names that producers use for glyph indexes or for Windows-1252 bytes, not for characters:
// "g" and decimal digits (the index, or -1), "G" and two hexadecimal digits (the byte, or -1).
int glyph_index_name_value(const std::string& name);
int hex_byte_name_value(const std::string& name);

// The Adobe Glyph List 2.0 (4,281 names, each with its first code point), built on first call.
const std::unordered_map<std::string, int>& get_adobe_glyph_map();

// 1 to 6 hex digits as a number; 0 when n is 0 or above 6, or for any other character.
int parse_hex_digits(const char* s, size_t n);

}  // namespace KorExtract
