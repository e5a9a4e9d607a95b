// The fonts of form resources. Each goes through the page getters' builders and caches, so a
// font reads the same in a form as on a page, whichever of the two met it first.
#include <algorithm>
#include <map>
#include <memory>

#include "cmap/codespace_ranges.h"
#include "fonts/code_to_unicode_maps.h"
#include "fonts/derived_value_caches.h"
#include "fonts/font_dict.h"
#include "fonts/font_widths.h"
#include "fonts/form_xobjects.h"
#include "fonts/glyph_ink_boxes.h"
#include "fonts/graphics_state_fonts.h"
#include "fonts/inline_fonts.h"
#include "fonts/resource_frame.h"
#include "fonts/vertical_metrics.h"

namespace KorExtract {

void build_form_font_maps(KorPdfDocument& doc, const std::string& resources,
                          PageFontUnicodeMaps& unicode, PageFontWidthMaps& widths,
                          PageFontCodeBytesMap& code_bytes, PageFontCodespaceMap& codespaces,
                          PageFontMatrixMap& matrices, PageFontVerticalMetricsMap& vmetrics,
                          PageFontInkBoxes& ink_boxes) {
  if (resources.empty()) return;
  DerivedValueCaches& caches = derived_value_caches(doc);
  const std::string fonts = doc.find_resource_dict(resources, "/Font", false);
  std::map<std::string, int> refs;
  if (!fonts.empty()) refs = font_resource_refs(doc, fonts);
  if (const auto states = read_graphics_state_fonts(doc, resources)) {
    for (const auto& [state, font] : *states) refs.emplace(font.font_key, font.font_id);
  }
  for (auto& [name, boxes] : font_ink_boxes(doc, refs)) ink_boxes[name] = std::move(boxes);
  for (const auto& [name, id] : refs) {
    const int font_id = id;  // lambdas below capture it; clang 14 cannot capture a binding
    const auto map = cached_derived_value(doc, caches.font_unicode_cache, font_id, [&] {
      return std::make_shared<const CodeToUnicodeMap>(build_font_unicode_map(doc, font_id));
    });
    unicode[name] = map;
    widths[name] = cached_derived_value(doc, caches.font_width_cache, font_id, [&] {
      return std::make_shared<const FontWidthMap>(build_font_width_map(doc, font_id, map.get()));
    });
    const FontMatrix matrix =
        cached_derived_value(doc, caches.font_matrix_cache, font_id, [&] {
          FontMatrix m = kIdentityFontMatrix;
          read_font_matrix(doc, doc.read_obj(font_id), m);
          return m;
        });
    matrices[name] = matrix;
    vmetrics[name] = cached_derived_value(doc, caches.font_vmetrics_cache, font_id, [&] {
      return build_font_vertical_metrics(doc, font_id, &matrix);
    });
    if (!is_type0_font(doc.read_shared_obj(font_id)->dict)) {
      // One byte per code, whatever the codespace of the font this name has where the form
      // is drawn.
      codespaces.erase(name);
      code_bytes[name] =
          cached_derived_value(doc, caches.font_code_bytes_cache, font_id, [] { return 1; });
      continue;
    }
    const auto ranges = cached_derived_value(doc, caches.font_codespace_cache, font_id, [&] {
      return std::make_shared<const CodespaceList>(
          type0_codespace(doc, doc.read_shared_obj(font_id)->dict));
    });
    codespaces[name] = ranges;
    code_bytes[name] = cached_derived_value(doc, caches.font_code_bytes_cache, font_id, [&] {
      int bytes = 2;
      for (const KorCodeSpaceRange& r : *ranges) bytes = std::max(bytes, r.num_bytes);
      return bytes;
    });
  }
}

}  // namespace KorExtract
