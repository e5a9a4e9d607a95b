// The font values that the form XObject builder makes for the fonts of form resources. They are
// kept apart from the page getters' caches, so that neither kind of result depends on which
// of the two met a font first.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "fonts/resource_maps.h"

namespace KorExtract {

struct FormFontValues {
  std::shared_ptr<const CodeToUnicodeMap> unicode;
  std::shared_ptr<const FontWidthMap> widths;
  int code_bytes = 1;
  std::shared_ptr<const CodespaceList> codespaces;
  FontMatrix matrix = kIdentityFontMatrix;
  KorFontVerticalMetrics vmetrics;
};

// Font object number to its form values.
using FormFontCache = std::unordered_map<int, FormFontValues>;
// Form XObject object number to its decoded content (possibly empty).
using FormContentCache = std::unordered_map<int, std::shared_ptr<const std::vector<uint8_t>>>;

}  // namespace KorExtract
