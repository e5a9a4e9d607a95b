#include "fonts/base_encodings.h"

#include "cmap/glyph_names.h"

// MuPDF's glyph-name tables of the standard encodings (declared in mupdf/fitz/font.h, whose
// other declarations need the whole MuPDF context API).
extern "C" {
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
    if (names[code] == nullptr || names[code][0] == '\0') continue;
    const int u = glyph_name_to_unicode(names[code]);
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
  return {};
}

}  // namespace KorExtract
