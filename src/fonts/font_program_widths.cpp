/*
 * Measures glyph advances in the font program that a renderer would draw a simple font with, for
 * codes that have no width yet. The program's Unicode charmap is selected first, so code points
 * from the font's Unicode map can find glyphs. A first pass goes through that map's entries, a
 * second through codes 0 to 255 by the program's own charmaps, falling back to the Unicode map.
 * AdvanceMeter writes each advance into the shared widths map, and both passes skip codes that
 * already have an entry, so the first value found is kept.
 */
#include "fonts/font_program_widths.h"

#include <string>

#include "fonts/font_dict.h"
#include "fonts/font_limits.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_face.h"
#include "fonts/font_program_glyphs.h"
#include "fonts/freetype_library.h"
#include "pdf/dict_text.h"

namespace KorExtract {
namespace {

class AdvanceMeter {
 public:
  AdvanceMeter(FT_Face face, FontWidthMap& widths)
      : face_(face), widths_(widths), upem_(face->units_per_EM != 0 ? face->units_per_EM : 1000) {}

  // Unscaled and unhinted: the advance in font units, cheap to load.
  void measure(int code, FT_UInt gid) {
    // A glyph index at or past the face's glyph count is skipped; a face that reports no glyph
    // count is not checked.
    if (face_->num_glyphs > 0 && gid >= static_cast<FT_UInt>(face_->num_glyphs)) return;
    if (FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
      return;
    }
    // Advance over units per em, e.g. 1229 units in a 2048-unit em gives 0.6.
    widths_[code] = static_cast<float>(static_cast<double>(face_->glyph->metrics.horiAdvance) /
                                       static_cast<double>(upem_));
  }

 private:
  FT_Face face_;
  FontWidthMap& widths_;
  FT_UShort upem_;
};

// Glyph 0 stands for "no glyph", both for negative code points and for FreeType misses.
FT_UInt char_index(FT_Face face, int code_point) {
  return code_point < 0 ? 0 : FT_Get_Char_Index(face, static_cast<FT_ULong>(code_point));
}

}  // namespace

void compute_widths_from_font_program(KorPdfDocument& doc, const KorPdfObject& font,
                                      const CodeToUnicodeMap* unicode, FontWidthMap& widths) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return;
  std::string descriptor;
  doc.resolve_font_descriptor_dict(font, descriptor);
  // Glyphs are placed by the program a renderer draws them with.
  FontProgramFace program(doc, library, descriptor, font_program_base_name(doc, font), true);
  FT_Face face = program.face;
  if (face == nullptr) return;
  // When the face has no Unicode charmap, the call fails and the current charmap stays in use.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  AdvanceMeter meter(face, widths);

  if (unicode != nullptr) {
    for (const auto& [code, values] : *unicode) {
      if (code < 0 || values.empty() || widths.count(code) != 0) continue;
      if (const FT_UInt g = char_index(face, values.front()); g != 0) meter.measure(code, g);
    }
  }
  // Codes the Unicode pass did not reach try the program's charmaps first, then the code's first
  // Unicode value.
  for (int i = 0; i <= 255; ++i) {
    if (widths.count(i) != 0) continue;
    FT_UInt f = simple_font_glyph(face, i, nullptr);
    if (f == 0 && unicode != nullptr) {
      const auto it = unicode->find(i);
      if (it != unicode->end() && !it->second.empty()) f = char_index(face, it->second.front());
    }
    if (f != 0) meter.measure(i, f);
  }
}

}  // namespace KorExtract
