// The /Differences array of an encoding dictionary.
#pragma once

#include <map>
#include <string>

namespace KorExtract {

// Reads the first /Differences array of `text`: each number sets the code of the names after
// it. A name whose code is in 0..255 is recorded in `names` (when given) and, when its glyph
// name gives a code point, in `values`.
void parse_differences(const std::string& text, std::map<int, int>& values,
                       std::map<int, std::string>* names);

}  // namespace KorExtract
