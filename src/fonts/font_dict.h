// Small readers of font dictionaries shared by the per-font builders.
#pragma once

#include <string>

namespace KorExtract {

// /Subtype is exactly Type0 (first occurrence of the key, as every dictionary read).
bool is_type0_font(const std::string& font_dict);

}  // namespace KorExtract
