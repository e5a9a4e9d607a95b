/*
 * Reads a font's /FontMatrix and builds, for one page, the matrix of each font its /Font resources
 * name. A font without its own matrix falls back, if it is Type0, to its first descendant's; a
 * font where neither gives six numbers keeps the identity matrix. Page maps are remembered per
 * page and built through the document's font matrix cache.
 */
#include <string>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "fonts/font_dict.h"
#include "fonts/font_objects.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/ref_values.h"

namespace KorExtract {

namespace {

// /FontMatrix in place or by reference; fewer than six numbers count as no matrix.
bool lookup_font_matrix(KorPdfDocument& doc, const std::string& dict, FontMatrix& m) {
  // The value may be written in place or reached through a reference.
  std::string text;
  if (!get_value_text_after_key(doc, dict, "/FontMatrix", text)) return false;
  float values[6];
  if (!parse_matrix_array(text, values)) return false;
  // `m` is written only after all six numbers parse, so a failed lookup leaves the caller's matrix
  // as it was.
  for (size_t i = 0; i < m.size(); ++i) m[i] = values[i];
  return true;
}

FontMatrix build_font_matrix(KorPdfDocument& doc, int font_id) {
  // Starting from identity is what gives a font without any readable matrix the identity.
  FontMatrix m = kIdentityFontMatrix;
  read_font_matrix(doc, doc.read_obj(font_id), m);
  return m;
}

}  // namespace

bool read_font_matrix(KorPdfDocument& doc, const KorPdfObject& font, FontMatrix& m) {
  // The font's own matrix wins; the descendant is looked at only for a Type0 font that has none.
  if (lookup_font_matrix(doc, font.dict, m)) return true;
  if (!is_type0_font(font.dict)) return false;
  KorPdfObject descendant;
  return descendant_font(doc, font.dict, descendant) &&
         lookup_font_matrix(doc, descendant.dict, m);
}

PageFontMatrixMap KorPdfDocument::get_page_font_matrix_map(int page_index) {
  return remembered(&PageSetupMemo::matrices, *this, page_index, [&] {
    return page_font_values(
        *this, derived_value_caches(*this).font_matrix_cache,
        page_resource_refs(*this, page_index, "/Font"),
        [&](const std::string&, int font_id) { return build_font_matrix(*this, font_id); });
  });
}

}  // namespace KorExtract
