// Lookups from a font to its descendant CIDFont and its font descriptor; the descendant and
// descriptor lookups that need the document are members of KorPdfDocument.
#pragma once

#include <string>

#include "pdf/document.h"

namespace KorExtract {

// The first entry of the font's /DescendantFonts, referenced or written in place (then `out`
// holds its text as dict and body); false when there is none. Does not check the font's type.
bool descendant_font(KorPdfDocument& doc, const std::string& font_dict, KorPdfObject& out);

// The same lookup as KorPdfDocument::resolve_font_descriptor_dict.
bool get_cid_font_descriptor_text(KorPdfDocument& doc, const KorPdfObject& font, std::string& out);

// The font's own descriptor only (no descendant), on dictionary text: a referenced descriptor,
// else an inline one while `out` is still empty. `out` is not cleared first.
void get_font_descriptor_text(KorPdfDocument& doc, const std::string& font_dict, std::string& out);

// The name a font's program is looked up by: /BaseFont (in place or by reference), for a Type0
// font without one its descendant's, without the subset tag.
std::string font_program_base_name(KorPdfDocument& doc, const KorPdfObject& font);

}  // namespace KorExtract
