/*
 * Builds code-to-code-point maps and glyph-name tables for the four standard single-byte
 * encodings, using MuPDF's 256-entry tables, plus an identity map. It also translates Mac OS Roman
 * in both directions. For that, the kMacOnly table is searched before MuPDF's MacRoman table, so
 * the sixteen codes MacRomanEncoding leaves unnamed still get a name and a character.
 */
#include "fonts/base_encodings.h"

#include "cmap/glyph_names.h"

// MuPDF's glyph-name tables of the standard encodings (declared in mupdf/fitz/font.h, whose
// other declarations need the whole MuPDF context API).
extern "C" {
// Each table is indexed by the byte code 0..255.
extern const char* fz_glyph_name_from_mac_roman[256];
extern const char* fz_glyph_name_from_win_ansi[256];
extern const char* fz_glyph_name_from_adobe_standard[256];
extern const char* fz_glyph_name_from_mac_expert[256];
}

namespace KorExtract {

std::map<int, int> identity_base_encoding() {
  std::map<int, int> out;
  for (int code = 0; code < 256; ++code) out.emplace(code, code);
  return out;
}

std::map<int, int> glyph_name_table_to_unicode_map(const char* const names[256]) {
  std::map<int, int> out;
  for (int code = 0; code < 256; ++code) {
    // A code with no glyph name gets no map entry at all, rather than a zero value.
    if (names[code] == nullptr || names[code][0] == '\0') continue;
    const int u = glyph_name_to_unicode(names[code]);
    // A name that does not resolve to a value in 1..0x10FFFF leaves its code out of the map.
    if (u >= 1 && u <= 0x10FFFF) out.emplace(code, u);
  }
  return out;
}

std::map<int, int> base_encoding_to_unicode_map(const std::string& encoding_name) {
  if (encoding_name == "MacRomanEncoding") {
    return glyph_name_table_to_unicode_map(fz_glyph_name_from_mac_roman);
  }
  if (encoding_name == "WinAnsiEncoding") {
    return glyph_name_table_to_unicode_map(fz_glyph_name_from_win_ansi);
  }
  if (encoding_name == "StandardEncoding") {
    return glyph_name_table_to_unicode_map(fz_glyph_name_from_adobe_standard);
  }
  if (encoding_name == "MacExpertEncoding") {
    return glyph_name_table_to_unicode_map(fz_glyph_name_from_mac_expert);
  }
  // The match is exact, so "/WinAnsiEncoding" with a slash, or a name in different case, gives an
  // empty map.
  return {};
}

const char* const* base_encoding_glyph_names(const std::string& encoding_name) {
  if (encoding_name == "MacRomanEncoding") return fz_glyph_name_from_mac_roman;
  if (encoding_name == "WinAnsiEncoding") return fz_glyph_name_from_win_ansi;
  if (encoding_name == "StandardEncoding") return fz_glyph_name_from_adobe_standard;
  if (encoding_name == "MacExpertEncoding") return fz_glyph_name_from_mac_expert;
  return nullptr;
}

namespace {

// Mac OS Roman's characters that MacRomanEncoding leaves without a name.
struct MacOnlyCharacter {
  int code;
  const char* name;
};
// Searched linearly by both mac_os_roman_name and mac_os_roman_code. These sixteen entries take
// priority over the MuPDF table.
constexpr MacOnlyCharacter kMacOnly[] = {
    {0xAD, "notequal"}, {0xB0, "infinity"}, {0xB2, "lessequal"}, {0xB3, "greaterequal"},
    {0xB6, "partialdiff"}, {0xB7, "summation"}, {0xB8, "product"}, {0xB9, "pi"},
    {0xBA, "integral"}, {0xBD, "Omega"}, {0xC3, "radical"}, {0xC5, "approxequal"},
    {0xC6, "Delta"}, {0xD7, "lozenge"}, {0xDB, "Euro"}, {0xF0, "apple"}};

const char* mac_os_roman_name(int code) {
  for (const MacOnlyCharacter& c : kMacOnly) {
    if (c.code == code) return c.name;
  }
  // A code outside 0..255 gives null instead of indexing past the table.
  return code >= 0 && code < 256 ? fz_glyph_name_from_mac_roman[code] : nullptr;
}

}  // namespace

int mac_os_roman_unicode(int code) {
  // ASCII codes map to themselves with no name lookup.
  if (code >= 0 && code < 0x80) return code;
  const char* name = mac_os_roman_name(code);
  if (name == nullptr || name[0] == '\0') return 0;
  // The Apple logo has no character of its own; Apple puts it in the private use area.
  if (std::string(name) == "apple") return 0xF8FF;
  const int u = glyph_name_to_unicode(name);
  return u >= 1 && u <= 0x10FFFF ? u : 0;
}

// The lookup runs in reverse: kMacOnly first, then the lowest code in MuPDF's MacRoman table whose
// name matches.
int mac_os_roman_code(const std::string& glyph_name) {
  for (const MacOnlyCharacter& c : kMacOnly) {
    if (glyph_name == c.name) return c.code;
  }
  for (int code = 0; code < 256; ++code) {
    const char* name = fz_glyph_name_from_mac_roman[code];
    if (name != nullptr && glyph_name == name) return code;
  }
  return -1;
}

}  // namespace KorExtract
