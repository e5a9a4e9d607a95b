// The code-to-Unicode map of one font object, built from its dictionaries and program. The
// per-page getter and the by-id lookup are members of KorPdfDocument.
#pragma once

#include <map>
#include <string>

#include "cmap/code_to_unicode_map.h"
#include "pdf/document.h"

namespace KorExtract {

// The Windows-1252 character for a value in U+0080..U+009F, or 0 where that code page
// assigns none (the value is then kept).
int windows_1252_fixup(int value);

// Code (0..255) to glyph name from the /Differences of the font's encoding entry.
std::map<int, std::string> font_differences_names(KorPdfDocument& doc, const std::string& font_dict);

// The page getters' map, or the form builder's simpler one: ToUnicode values with controls or
// C1 values dropped rather than remapped, and nothing from the font program.
enum class UnicodeMapUse { page, form };

// Strongest first: ToUnicode (stream or predefined name), the collection CMap of a composite
// font, base encoding with /Differences of a simple font, the font program, and for a Type3
// font the ASCII fallback.
CodeToUnicodeMap build_font_unicode_map(KorPdfDocument& doc, int font_obj_id,
                                        UnicodeMapUse use = UnicodeMapUse::page);

}  // namespace KorExtract
