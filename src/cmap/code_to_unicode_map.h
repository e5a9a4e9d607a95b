// The two results of CMap reading: code-to-Unicode maps and codespace ranges.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace KorExtract {

// Character code -> the code points it stands for (one or more), stored as read; consumers
// clean the values when they use them.
using CodeToUnicodeMap = std::unordered_map<int, std::vector<int>>;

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
