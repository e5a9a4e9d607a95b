// Small readers of font dictionaries shared by the per-font builders.
#pragma once

#include <string>

#include "fonts/resource_maps.h"

namespace KorExtract {

// /Subtype is exactly Type0 (first occurrence of the key, as every dictionary read).
bool is_type0_font(const std::string& font_dict);

class KorPdfDocument;
struct KorPdfObject;

// A Type0 font's codespace ranges: its /Encoding CMap stream's, else the 2-byte range of an
// Identity name, else its ToUnicode stream's; empty when none gives any.
CodespaceList type0_codespace(KorPdfDocument& doc, const std::string& font_dict);

// /FontMatrix of the font, else of a Type0 font's first descendant; false, leaving m as it
// is, when neither holds six numbers.
bool read_font_matrix(KorPdfDocument& doc, const KorPdfObject& font, FontMatrix& m);

}  // namespace KorExtract
