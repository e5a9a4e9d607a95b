/*
 * Tests whether a font dictionary's /Subtype name is Type0.
 */
#include "fonts/font_dict.h"

#include "pdf/dict_text.h"

namespace KorExtract {

bool is_type0_font(const std::string& font_dict) {
  return find_name_after_key(font_dict, "/Subtype") == "Type0";
}

}  // namespace KorExtract
