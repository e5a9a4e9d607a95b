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

// The glyph names of MacRomanEncoding, WinAnsiEncoding, StandardEncoding or MacExpertEncoding
// by code (null where it names none); null for any other name.
const char* const* base_encoding_glyph_names(const std::string& encoding_name);

// Mac OS Roman, the character set of a TrueType program's Macintosh Roman table (platform 1,
// encoding 0): MacRomanEncoding's characters and the sixteen it leaves out (the mathematical
// signs, the euro, the Apple logo). The Unicode value of a code, 0 where it has none; the code
// of a glyph name, -1 where it has none.
int mac_os_roman_unicode(int code);
int mac_os_roman_code(const std::string& glyph_name);

}  // namespace KorExtract
