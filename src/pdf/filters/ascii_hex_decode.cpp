#include "pdf/filters/ascii_hex_decode.h"

#include "pdf/byte_classes.h"
#include "pdf/number_readers.h"

namespace KorExtract {
std::vector<uint8_t> ascii_hex_decode(const std::vector<uint8_t>& data, size_t max_output) {
  std::vector<uint8_t> out;
  out.reserve(data.size() / 2 + 1 < max_output ? data.size() / 2 + 1 : max_output);
  int high = -1;  // first digit of a pair still waiting for its second
  for (uint8_t c : data) {
    if (is_ascii_filter_space(c)) continue;
    const int v = hex_digit_value(c);
    if (v < 0) {
      if (c == '>') break;
      return out;  // a half byte before a bad byte is dropped with it
    }
    if (high < 0) {
      high = v;
      continue;
    }
    if (out.size() >= max_output) return {};
    out.push_back(static_cast<uint8_t>(high * 16 + v));
    high = -1;
  }
  if (high >= 0) {
    if (out.size() >= max_output) return {};
    out.push_back(static_cast<uint8_t>(high * 16));
  }
  return out;
}

}  // namespace KorExtract
