// Fonts written as direct dictionaries in a /Font resource dictionary. They go through the font
// builders and caches like any font, under negative numbers, which no object number can take.
#pragma once

#include <map>
#include <string>

#include "pdf/document.h"

namespace KorExtract {

// Resource name (no slash) to font number of a /Font category dictionary: the object number
// of a reference, or the number given to a direct font dictionary.
std::map<std::string, int> font_resource_refs(KorPdfDocument& doc, const std::string& fonts);

}  // namespace KorExtract
