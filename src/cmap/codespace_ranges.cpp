/*
 * Reads the codespace ranges of CMap text and uses them to split byte strings into codes. The
 * parser collects and sorts the ranges. codespace_range_holds tests a code byte by byte, and
 * read_codespace_code tries code lengths from longest to shortest against the ranges.
 */
#include "cmap/codespace_ranges.h"

#include <algorithm>
#include <string>

#include "cmap/cmap_tokens.h"

namespace KorExtract {

bool codespace_range_holds(const KorCodeSpaceRange& range, uint32_t code) {
  // Lengths outside 1 to 4 hold nothing. For shorter ranges, the code's higher bytes are not
  // checked.
  if (range.num_bytes < 1 || range.num_bytes > 4) return false;
  for (int k = 0; k < range.num_bytes; ++k) {
    const int shift = 8 * k;
    const uint32_t b = (code >> shift) & 0xFF;
    if (b < ((range.low >> shift) & 0xFF) || b > ((range.high >> shift) & 0xFF)) return false;
  }
  return true;
}

uint32_t read_codespace_code(const uint8_t* bytes, size_t size, size_t pos, size_t max_length,
                             const std::vector<KorCodeSpaceRange>& ranges, size_t& length) {
  // Nothing is read past the data, past max_length or beyond four bytes. With pos at size this is
  // 0, and the result is 0 with length 0.
  const size_t n = std::min({max_length, size - pos, size_t{4}});
  size_t shortest = 4;
  for (size_t len = n; len >= 1; --len) {
    uint32_t value = 0;
    for (size_t k = 0; k < len; ++k) value = (value << 8) | bytes[pos + k];
    for (const KorCodeSpaceRange& r : ranges) {
      shortest = std::min(shortest, static_cast<size_t>(std::max(r.num_bytes, 1)));
      if (r.num_bytes == static_cast<int>(len) && codespace_range_holds(r, value)) {
        length = len;
        return value;
      }
    }
  }
  // Example: ranges <00>-<80> and <8140>-<9FFC>, bytes A0 41. A041 fails on its byte A0, and A0
  // alone is above 80, so the single byte A0 comes back with length 1.
  length = std::min(shortest, n);
  uint32_t value = 0;
  for (size_t k = 0; k < length; ++k) value = (value << 8) | bytes[pos + k];
  return value;
}

std::vector<KorCodeSpaceRange> parse_cmap_codespace_ranges(const std::vector<uint8_t>& data) {
  std::vector<KorCodeSpaceRange> ranges;
  const std::vector<std::string> tokens = tokenize_cmap(data, /*literal_strings=*/false);
  const size_t n = tokens.size();
  size_t i = 0;
  while (i < n) {
    int count = 0;
    // Only a positive count directly before the keyword opens a section; i == 0 keeps tokens[i -
    // 1] in range.
    if (i == 0 || tokens[i] != "begincodespacerange" || !cmap_decimal_token(tokens[i - 1], count) ||
        count <= 0) {
      ++i;
      continue;
    }
    // The count is trusted, not the end marker; every pair moves on two tokens, so a huge count
    // costs no more than the tokens there are.
    size_t j = i + 1;
    for (int pair = 0; pair < count; ++pair) {
      while (j < n && !is_cmap_hex_string_token(tokens[j])) ++j;
      // Too few tokens left for a pair ends the whole scan, not just this section.
      if (j + 1 >= n) {
        j = n;
        break;
      }
      std::vector<uint8_t> low, high;
      // Unreadable or mismatched pairs are dropped but still use up two tokens.
      if (read_cmap_hex_token(tokens[j], low) && read_cmap_hex_token(tokens[j + 1], high) &&
          low.size() == high.size() && low.size() <= 4) {
        KorCodeSpaceRange r;
        r.num_bytes = static_cast<int>(low.size());
        for (size_t k = 0; k < low.size(); ++k) {
          r.low = r.low << 8 | low[k];
          r.high = r.high << 8 | high[k];
        }
        ranges.push_back(r);
      }
      j += 2;
    }
    i = j;
  }
  std::sort(ranges.begin(), ranges.end(), [](const KorCodeSpaceRange& a, const KorCodeSpaceRange& b) {
    if (a.num_bytes != b.num_bytes) return a.num_bytes > b.num_bytes;
    if (a.low != b.low) return a.low < b.low;
    return a.high < b.high;
  });
  return ranges;
}

}  // namespace KorExtract
