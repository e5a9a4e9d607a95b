/*
 * Type3 helpers: a subtype test that ignores surrounding white space and one leading slash, width
 * scaling by the matrix's first number, and an ASCII fallback.
 */
#include "fonts/type3_fonts.h"

#include "pdf/dict_text.h"

namespace KorExtract {

bool is_type3_font_subtype(const std::string& subtype) {
  std::string s = trim_whitespace(subtype);
  if (!s.empty() && s[0] == '/') s.erase(0, 1);
  return s == "Type3" || s == "type3";
}

float scale_type3_width(float width, float matrix_a) { return width * matrix_a; }

void apply_type3_ascii_fallback(CodeToUnicodeMap& map) {
  for (int code = 0; code < 256; ++code) {
    if (map.count(code) == 0) return;
  }
  for (int code = 32; code <= 126; ++code) {
    // map[code] only finds existing entries here, since the loop above returned on any gap.
    std::vector<int>& value = map[code];
    if (value.size() == 1 && value[0] == 0xFFFD) value = {code};
  }
}

}  // namespace KorExtract
