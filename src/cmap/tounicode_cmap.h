// Reading a decoded ToUnicode CMap stream into a code-to-Unicode map.
#pragma once

#include <cstdint>
#include <vector>

#include "cmap/code_to_unicode_map.h"

namespace KorExtract {

// Whatever the bfchar, bfrange, cidchar and cidrange sections of the text state, laid over the
// predefined CMap that a "usecmap" names. Never throws for bad input: malformed parts are dropped,
// binary data gives an empty map, and the work is bounded by limits::max_cmap_values().
CodeToUnicodeMap parse_tounicode_cmap(const std::vector<uint8_t>& data);

}  // namespace KorExtract
