// The four standard single-byte encodings and the identity encoding as code -> code point.
#pragma once

#include <map>
#include <string>

namespace KorExtract {

// Codes 0..255, each to itself.
std::map<int, int> identity_base_encoding();

// The codes whose glyph name gives a code point in 1..0x10FFFF. names[code] may be null or "".
std::map<int, int> glyph_name_table_to_unicode_map(const char* const names[256]);

// MacRomanEncoding, WinAnsiEncoding, StandardEncoding or MacExpertEncoding (exact, no slash);
// empty for any other name.
std::map<int, int> base_encoding_to_unicode_map(const std::string& encoding_name);

}  // namespace KorExtract
