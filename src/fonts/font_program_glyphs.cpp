#include "fonts/font_program_glyphs.h"

#include <algorithm>

#include "cmap/glyph_names.h"
#include "fonts/font_limits.h"

namespace KorExtract {

FT_UInt simple_font_glyph(FT_Face face, int code, const std::string* name) {
  const bool named = name != nullptr && (face->face_flags & FT_FACE_FLAG_GLYPH_NAMES) != 0;
  FT_UInt g = named ? FT_Get_Name_Index(face, name->c_str()) : 0;
  if (g == 0 && name != nullptr) {
    // Subsets name their glyphs g<index> in /Differences when the program has no names.
    const int index = glyph_index_name_value(*name);
    if (index > 0 && index < face->num_glyphs) g = static_cast<FT_UInt>(index);
  }
  if (g == 0) g = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  if (g != 0) return g;
  const FT_CharMap remembered = face->charmap;
  const int charmaps = std::min(face->num_charmaps, kMaxCharmapsPerFace);
  for (int i = 0; i < charmaps && g == 0; ++i) {
    const FT_CharMap cmap = face->charmaps[i];
    if (cmap == nullptr || cmap == face->charmap) continue;
    if (FT_Set_Charmap(face, cmap) != 0) continue;
    if (named) g = FT_Get_Name_Index(face, name->c_str());
    if (g == 0) g = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  }
  if (remembered != nullptr && remembered != face->charmap) FT_Set_Charmap(face, remembered);
  return g;
}

}  // namespace KorExtract
