// Per-font values and the document's caches of them. The per-page maps are named in
// pdf/font_value_maps.h.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cmap/code_to_unicode_map.h"
#include "fonts/font_vertical_metrics.h"
#include "fonts/font_width_map.h"
#include "pdf/font_value_maps.h"

namespace KorExtract {

inline constexpr FontMatrix kIdentityFontMatrix{1, 0, 0, 1, 0, 0};

// The document's per-font caches, keyed by font object number.
using FontUnicodeCache = std::unordered_map<int, std::shared_ptr<const CodeToUnicodeMap>>;
using FontWidthCache = std::unordered_map<int, std::shared_ptr<const FontWidthMap>>;
using FontCodeBytesCache = std::unordered_map<int, int>;
using FontCodespaceCache = std::unordered_map<int, std::shared_ptr<const CodespaceList>>;
using FontMatrixCache = std::unordered_map<int, FontMatrix>;
using FontVerticalMetricsCache = std::unordered_map<int, KorFontVerticalMetrics>;

class FontInkBoxes;  // fonts/glyph_ink_boxes.h
using FontInkBoxCache = std::unordered_map<int, std::shared_ptr<const FontInkBoxes>>;
// A page's or form's fonts by resource name, as the other per-page font maps.
using PageFontInkBoxes = std::unordered_map<std::string, std::shared_ptr<const FontInkBoxes>>;

}  // namespace KorExtract
