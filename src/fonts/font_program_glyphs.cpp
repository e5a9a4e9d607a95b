/*
 * Maps a simple font's codes to glyph indices of a FreeType face. simple_font_glyph answers one
 * code at a time, by name, by a g<index> name, then by the code in each charmap.
 * truetype_drawn_glyphs builds the whole 0..255 table from the one cmap a renderer would pick.
 * Both switch the face's current charmap while searching and select the previous one again
 * afterwards, when there was one.
 */
#include "fonts/font_program_glyphs.h"

#include <algorithm>

#include "cmap/glyph_names.h"
#include "fonts/base_encodings.h"
#include "fonts/font_limits.h"

namespace KorExtract {

FT_UInt simple_font_glyph(FT_Face face, int code, const std::string* name) {
  // Names are looked up only when the program carries glyph names; otherwise `g` starts at 0 and
  // the index-name and code tries follow.
  const bool named = name != nullptr && (face->face_flags & FT_FACE_FLAG_GLYPH_NAMES) != 0;
  FT_UInt g = named ? FT_Get_Name_Index(face, name->c_str()) : 0;
  if (g == 0 && name != nullptr) {
    // Subsets name their glyphs g<index> in /Differences when the program has no names.
    const int index = glyph_index_name_value(*name);
    // The index must lie in 1..num_glyphs-1. In a ten-glyph program an index of 5 is taken, but 0,
    // 10 or 12 are ignored.
    if (index > 0 && index < face->num_glyphs) g = static_cast<FT_UInt>(index);
  }
  if (g == 0) g = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  if (g != 0) return g;
  // Remembered so that the charmap switches made by the loop can be undone.
  const FT_CharMap remembered = face->charmap;
  // At most kMaxCharmapsPerFace tables are tried, whatever count the face claims.
  const int charmaps = std::min(face->num_charmaps, kMaxCharmapsPerFace);
  for (int i = 0; i < charmaps && g == 0; ++i) {
    const FT_CharMap cmap = face->charmaps[i];
    if (cmap == nullptr || cmap == face->charmap) continue;
    if (FT_Set_Charmap(face, cmap) != 0) continue;
    if (named) g = FT_Get_Name_Index(face, name->c_str());
    if (g == 0) g = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  }
  // Restored only when there was a current charmap and the loop changed it.
  if (remembered != nullptr && remembered != face->charmap) FT_Set_Charmap(face, remembered);
  return g;
}

namespace {

// A code's glyph in the current table; symbol fonts put their glyphs at 0xF000 + code.
FT_UInt table_glyph(FT_Face face, FT_ULong code) {
  const FT_UInt g = FT_Get_Char_Index(face, code);
  // For example, code 0x41 tries 0x41, then 0xF041.
  return g != 0 ? g : FT_Get_Char_Index(face, 0xF000 + code);
}

FT_UInt named_glyph(FT_Face face, const std::string& name) {
  if ((face->face_flags & FT_FACE_FLAG_GLYPH_NAMES) == 0) return 0;
  return FT_Get_Name_Index(face, name.c_str());
}

// Because the loop overwrites `chosen`, the last match in face order wins. In a program listing
// (3,1) before (1,0), the Macintosh table is used.
FT_CharMap drawn_table(FT_Face face, bool symbolic) {
  FT_CharMap chosen = nullptr;
  const int charmaps = std::min(face->num_charmaps, kMaxCharmapsPerFace);
  for (int i = 0; i < charmaps; ++i) {
    const FT_CharMap cmap = face->charmaps[i];
    if (cmap == nullptr) continue;
    const int platform = cmap->platform_id, encoding = cmap->encoding_id;
    if ((platform == 1 && encoding == 0) || (platform == 3 && encoding == 1) ||
        (symbolic && platform == 3 && encoding == 0)) {
      chosen = cmap;
    }
  }
  // When no table matches, the first charmap is used; a face without charmaps gives null.
  if (chosen == nullptr && charmaps > 0) chosen = face->charmaps[0];
  return chosen;
}

}  // namespace

std::array<FT_UInt, 256> truetype_drawn_glyphs(FT_Face face, bool symbolic,
                                               const std::array<std::string, 256>& names) {
  std::array<FT_UInt, 256> glyphs{};
  const FT_CharMap remembered = face->charmap;
  const FT_CharMap table = drawn_table(face, symbolic);
  // When no table can be selected, every code maps to glyph 0, and the current charmap was never
  // changed.
  if (table == nullptr || FT_Set_Charmap(face, table) != 0) return glyphs;
  for (FT_ULong code = 0; code < glyphs.size(); ++code) glyphs[code] = table_glyph(face, code);
  for (size_t code = 0; code < glyphs.size(); ++code) {
    const std::string& name = names[code];
    if (name.empty()) continue;
    FT_UInt g = 0;
    // In a Windows table a name is looked up by its Unicode character, and in a Macintosh table by
    // its Mac OS Roman code. The program's own glyph name is the fallback in both.
    if (!symbolic && table->platform_id == 3) {
      const int u = glyph_name_to_unicode(name);
      if (u > 0) g = table_glyph(face, static_cast<FT_ULong>(u));
      if (g == 0) g = named_glyph(face, name);
    } else if (!symbolic && table->platform_id == 1) {
      const int mac = mac_os_roman_code(name);
      if (mac > 0) g = table_glyph(face, static_cast<FT_ULong>(mac));
      if (g == 0) g = named_glyph(face, name);
    } else if (table->encoding != FT_ENCODING_MS_SYMBOL) {
      g = named_glyph(face, name);
    }
    // A name that finds nothing leaves the code at its table glyph.
    if (g != 0) glyphs[code] = g;
  }
  if (remembered != nullptr && remembered != face->charmap) FT_Set_Charmap(face, remembered);
  return glyphs;
}

}  // namespace KorExtract
