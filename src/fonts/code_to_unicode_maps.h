// The code-to-Unicode map of one font object, built from its dictionaries and program. The
// per-page getter and the by-id lookup are members of KorPdfDocument.
#pragma once

#include <array>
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

// The glyph name of each code by the font's /Encoding: its base encoding (the name, or the
// dictionary's /BaseEncoding) with /Differences on top; empty where it names none.
std::array<std::string, 256> font_encoding_glyph_names(KorPdfDocument& doc,
                                                       const std::string& font_dict);

// Strongest first: ToUnicode (stream or predefined name), the collection CMap of a composite
// font, base encoding with /Differences of a simple font, the font program, for a simple font
// without a base encoding the standard encodings (Symbol, ZapfDingbats, StandardEncoding, the
// identity for a symbolic font), and for a Type3 font the ASCII fallback.
CodeToUnicodeMap build_font_unicode_map(KorPdfDocument& doc, int font_obj_id);

}  // namespace KorExtract
