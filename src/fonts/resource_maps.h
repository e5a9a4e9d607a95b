// Per-page font maps, keyed by resource name without its slash ("F1" for /F1). Large values
// are shared read-only, so a result can be copied to other threads without copying the maps.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cmap/code_to_unicode_map.h"
#include "fonts/font_vertical_metrics.h"
#include "fonts/font_width_map.h"

namespace KorExtract {

// a b c d e f, in the order of the PDF array.
using FontMatrix = std::array<float, 6>;
inline constexpr FontMatrix kIdentityFontMatrix{1, 0, 0, 1, 0, 0};

using CodespaceList = std::vector<KorCodeSpaceRange>;

using PageFontUnicodeMaps =
    std::unordered_map<std::string, std::shared_ptr<const CodeToUnicodeMap>>;
using PageFontWidthMaps = std::unordered_map<std::string, std::shared_ptr<const FontWidthMap>>;
using PageFontCodeBytesMap = std::unordered_map<std::string, int>;
using PageFontCodespaceMap = std::unordered_map<std::string, std::shared_ptr<const CodespaceList>>;
using PageFontMatrixMap = std::unordered_map<std::string, FontMatrix>;
using PageFontVerticalMetricsMap = std::unordered_map<std::string, KorFontVerticalMetrics>;

// The document's per-font caches, keyed by font object number.
using FontUnicodeCache = std::unordered_map<int, std::shared_ptr<const CodeToUnicodeMap>>;
using FontWidthCache = std::unordered_map<int, std::shared_ptr<const FontWidthMap>>;
using FontCodeBytesCache = std::unordered_map<int, int>;
using FontCodespaceCache = std::unordered_map<int, std::shared_ptr<const CodespaceList>>;
using FontMatrixCache = std::unordered_map<int, FontMatrix>;
using FontVerticalMetricsCache = std::unordered_map<int, KorFontVerticalMetrics>;

}  // namespace KorExtract
