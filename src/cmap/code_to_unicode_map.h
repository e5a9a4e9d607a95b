// The two results of CMap reading: code-to-Unicode maps and codespace ranges.
#pragma once

#include <cstdint>

#include "pdf/font_value_maps.h"  // CodeToUnicodeMap

namespace KorExtract {

// One codespace range. Lists are ordered by num_bytes descending, then low, then high.
struct KorCodeSpaceRange {
  int num_bytes = 0;  // 1 to 4
  uint32_t low = 0;
  uint32_t high = 0;
};

inline bool operator==(const KorCodeSpaceRange& a, const KorCodeSpaceRange& b) {
  return a.num_bytes == b.num_bytes && a.low == b.low && a.high == b.high;
}

}  // namespace KorExtract
