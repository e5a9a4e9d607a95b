#include "fonts/font_program_widths.h"

#include <string>

#include "fonts/font_dict.h"
#include "fonts/font_limits.h"
#include "fonts/font_program_face.h"
#include "fonts/font_program_unicode.h"
#include "fonts/font_subset_prefix.h"
#include "fonts/freetype_library.h"
#include "pdf/dict_text.h"

namespace KorExtract {
namespace {

using Kind = FontProgramCodes::Kind;

class AdvanceMeter {
 public:
  AdvanceMeter(FT_Face face, FontWidthMap& widths)
      : face_(face), widths_(widths), upem_(face->units_per_EM != 0 ? face->units_per_EM : 1000) {}

  // Unscaled and unhinted: the advance in font units, cheap to load.
  void measure(int code, FT_UInt gid) {
    if (face_->num_glyphs > 0 && gid >= static_cast<FT_UInt>(face_->num_glyphs)) return;
    if (FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
      return;
    }
    widths_[code] = static_cast<float>(static_cast<double>(face_->glyph->metrics.horiAdvance) /
                                       static_cast<double>(upem_));
  }

 private:
  FT_Face face_;
  FontWidthMap& widths_;
  FT_UShort upem_;
};

bool below_glyph_count(FT_Face face, long code) {
  return face->num_glyphs <= 0 || code < face->num_glyphs;
}

FT_UInt char_index(FT_Face face, int code_point) {
  return code_point < 0 ? 0 : FT_Get_Char_Index(face, static_cast<FT_ULong>(code_point));
}

// The code in the selected charmap, else in the first other charmap that knows it.
FT_UInt simple_code_glyph(FT_Face face, int code) {
  FT_UInt g = char_index(face, code);
  if (g != 0) return g;
  const FT_CharMap selected = face->charmap;
  for (int i = 0; i < face->num_charmaps && i < kMaxCharmapsPerFace && g == 0; ++i) {
    const FT_CharMap cmap = face->charmaps[i];
    if (cmap == nullptr || cmap == selected) continue;
    if (FT_Set_Charmap(face, cmap) == 0) g = char_index(face, code);
  }
  if (selected != nullptr && face->charmap != selected) FT_Set_Charmap(face, selected);
  return g;
}

std::string program_base_name(KorPdfDocument& doc, const KorPdfObject& font, bool composite) {
  std::string name = find_name_after_key(font.dict, "/BaseFont");
  if (name.empty() && composite) {
    KorPdfObject descendant;
    if (doc.resolve_type0_descendant_font(font, descendant)) {
      name = find_name_after_key(descendant.dict, "/BaseFont");
    }
  }
  return strip_font_subset_prefix(name);
}

}  // namespace

void compute_widths_from_font_program(KorPdfDocument& doc, const KorPdfObject& font,
                                      const CodeToUnicodeMap* unicode, FontWidthMap& widths) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return;
  const bool composite = is_type0_font(font.dict);
  FontProgramCodes codes;
  if (composite) codes = composite_font_codes(doc, font);
  std::string descriptor;
  doc.resolve_font_descriptor_dict(font, descriptor);
  FontProgramFace program(doc, library, descriptor, program_base_name(doc, font, composite));
  FT_Face face = program.face;
  if (face == nullptr) return;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  AdvanceMeter meter(face, widths);
  const size_t table_size = codes.cid_to_gid.size();

  if (unicode != nullptr) {
    for (const auto& [code, values] : *unicode) {
      if (code < 0 || values.empty() || widths.count(code) != 0) continue;
      if (codes.kind == Kind::identity && code != 0 && below_glyph_count(face, code)) {
        meter.measure(code, static_cast<FT_UInt>(code));
      } else if (codes.kind == Kind::table && static_cast<size_t>(code) < table_size &&
                 codes.cid_to_gid[static_cast<size_t>(code)] != 0) {
        meter.measure(code, codes.cid_to_gid[static_cast<size_t>(code)]);
      } else if (const FT_UInt g = char_index(face, values.front()); g != 0) {
        meter.measure(code, g);
      }
    }
  }

  int last = 255;
  if (codes.kind == Kind::table) last = static_cast<int>(table_size) - 1;  // at most 0xFFFF
  else if (composite) last = static_cast<int>(kMaxCompositeFontCodes) - 1;
  for (int i = 0; i <= last; ++i) {
    if (widths.count(i) != 0) continue;
    FT_UInt f = 0;
    if (!composite) {
      f = simple_code_glyph(face, i);
    } else if (codes.kind == Kind::identity) {
      f = below_glyph_count(face, i) ? static_cast<FT_UInt>(i) : 0;
    } else if (codes.kind == Kind::table) {
      f = codes.cid_to_gid[static_cast<size_t>(i)];
    }
    if (f == 0 && unicode != nullptr) {
      const auto it = unicode->find(i);
      if (it != unicode->end() && !it->second.empty()) f = char_index(face, it->second.front());
    }
    if (f != 0) meter.measure(i, f);
  }
}

}  // namespace KorExtract
