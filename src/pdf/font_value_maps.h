// The names of the font values a document hands out by font and by page resource name: what
// the font methods of pdf/document.h take and return. Only the names live here, their element
// types declared ahead, so that the document includes nothing of the layers above it; cmap/
// and fonts/ define the element types and build the values.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace KorExtract {

struct KorCodeSpaceRange;       // cmap/code_to_unicode_map.h
struct KorFontVerticalMetrics;  // fonts/font_vertical_metrics.h
struct KorFormXObject;          // fonts/form_xobject.h
struct KorColorSpaceDef;        // fonts/color_space_def.h

// Character code -> the code points it stands for (one or more), stored as read; consumers
// clean the values when they use them.
using CodeToUnicodeMap = std::unordered_map<int, std::vector<int>>;

// Character code -> advance width in em (text-space units per unit of font size). Key -1 holds
// the default width; key -2 marks an italic style found in the name of a simple font.
using FontWidthMap = std::unordered_map<int, float>;

// a b c d e f, in the order of the PDF array.
using FontMatrix = std::array<float, 6>;

using CodespaceList = std::vector<KorCodeSpaceRange>;

// Per-page font maps, keyed by resource name without its slash ("F1" for /F1). Large values
// are shared read-only, so a result can be copied to other threads without copying the maps.
using PageFontUnicodeMaps =
    std::unordered_map<std::string, std::shared_ptr<const CodeToUnicodeMap>>;
using PageFontWidthMaps = std::unordered_map<std::string, std::shared_ptr<const FontWidthMap>>;
using PageFontCodeBytesMap = std::unordered_map<std::string, int>;
using PageFontCodespaceMap = std::unordered_map<std::string, std::shared_ptr<const CodespaceList>>;
using PageFontMatrixMap = std::unordered_map<std::string, FontMatrix>;
using PageFontVerticalMetricsMap = std::unordered_map<std::string, KorFontVerticalMetrics>;

// XObject resource name (no slash) to form; handed around as a shared immutable map.
using PageFormXObjectMap = std::unordered_map<std::string, KorFormXObject>;

// A page's or form's colour spaces by resource name without the slash.
using PageColorSpaceMap = std::unordered_map<std::string, KorColorSpaceDef>;

}  // namespace KorExtract
