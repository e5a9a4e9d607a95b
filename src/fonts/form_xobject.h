// Form XObjects ready for interpretation: decoded content, the resource maps the content runs
// with (the parent's maps overridden by the form's own resources), and the forms it names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/color_space_def.h"
#include "fonts/graphics_state_fonts.h"
#include "fonts/optional_content.h"
#include "fonts/resource_maps.h"
#include "pdf/font_value_maps.h"

namespace KorExtract {

// A form whose resources add nothing to a map shares its parent's, so that forms reached along
// many paths cost an entry each, not a copy of every font of the page. The collector sets all
// seven font and colour maps; a map left null reads as empty (map_or_empty).
struct FormResourceMaps {
  std::shared_ptr<const PageFontUnicodeMaps> font_unicode;
  std::shared_ptr<const PageFontWidthMaps> font_widths;
  std::shared_ptr<const PageFontCodeBytesMap> font_code_bytes;
  std::shared_ptr<const PageFontCodespaceMap> font_codespaces;
  std::shared_ptr<const PageFontMatrixMap> font_matrices;
  std::shared_ptr<const PageFontVerticalMetricsMap> font_vmetrics;
  std::shared_ptr<const PageFontInkBoxes> font_ink_boxes;  // null reads as none known
  std::shared_ptr<const PageColorSpaceMap> color_spaces;
  // The fonts its graphics states set (their font-map entries are in the font maps); null when
  // none does.
  std::shared_ptr<const GraphicsStateFonts> graphics_state_fonts;
};

struct KorFormXObject : FormResourceMaps {
  std::shared_ptr<const std::vector<uint8_t>> content;  // shared with the document's cache
  float matrix[6] = {1, 0, 0, 1, 0, 0};  // /Matrix
  bool has_bbox = false;
  float bbox[4] = {0, 0, 0, 0};  // /BBox x0 y0 x1 y1, when has_bbox
  int32_t obj_id = -1;
  std::shared_ptr<const PageFormXObjectMap> nested;  // the forms this form's resources name
  // The names of forms its resources name that lie past the depth bound (kMaxFormDepth): left
  // out of nested, so a reader that must not pass over their text can tell. Null when none.
  std::shared_ptr<const std::set<std::string>> forms_too_deep;
  // The names of forms its resources name that are being drawn where it is (itself, or a form
  // that draws it), with their object numbers: left out of nested, as readers draw nothing
  // there. Null when none.
  std::shared_ptr<const std::map<std::string, int32_t>> forms_drawn_again;
  bool hidden = false;  // its /OC names optional content that is off: it draws nothing
  // The marked-content property names of its resources that hide what they enclose; null
  // when none do.
  std::shared_ptr<const HiddenPropertyNames> hidden_properties;
};

template <typename Map>
const Map& map_or_empty(const std::shared_ptr<const Map>& map) {
  static const Map empty;
  return map ? *map : empty;
}

}  // namespace KorExtract
