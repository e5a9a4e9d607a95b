/*
 * Turns ASCII85 text into bytes. Digits gather five at a time into a 32-bit value, which is
 * written big-endian. A "z" stands for four zero bytes, and a final partial group is padded and
 * then cut.
 */
#include "pdf/filters/ascii85_decode.h"

#include "pdf/number_readers.h"

namespace KorExtract {
namespace {

// Value of a full group, modulo 2^32 as hostile data can exceed 32 bits.
uint32_t group_value(const uint8_t digits[5]) {
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) v = v * 85u + digits[i];
  return v;
}

bool append_bytes(std::vector<uint8_t>& out, uint32_t value, size_t count, size_t max_output) {
  // Testing count first keeps max_output - count from wrapping below zero.
  if (count > max_output || out.size() > max_output - count) return false;
  // Bytes come from the high end of the value, so a count below 4 keeps only the leading bytes.
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
  return true;
}

}  // namespace

std::vector<uint8_t> ascii85_decode(const std::vector<uint8_t>& data, size_t max_output) {
  std::vector<uint8_t> out;
  size_t i = 0;
  // The "<~" opener is optional. A "~" ends the data, so the closing ">" is never read.
  if (data.size() >= 2 && data[0] == '<' && data[1] == '~') i = 2;
  uint8_t digits[5];
  int pending = 0;
  for (; i < data.size(); ++i) {
    uint8_t c = data[i];
    if (c == '~') break;
    if (is_text_space(c)) continue;
    if (c == 'z') {
      if (pending != 0) return {};
      if (!append_bytes(out, 0, 4, max_output)) return {};
      continue;
    }
    // Other bytes outside the digit range are skipped without failing the decode.
    if (c < '!' || c > 'u') continue;
    digits[pending++] = static_cast<uint8_t>(c - '!');
    if (pending == 5) {
      if (!append_bytes(out, group_value(digits), 4, max_output)) return {};
      pending = 0;
    }
  }
  // A single leftover digit cannot encode even one byte.
  if (pending == 1) return {};
  if (pending > 1) {
    // Padding with the highest digit (84, "u") and keeping pending - 1 bytes gives back the bytes
    // the short group encoded: a 3-digit tail yields 2 bytes.
    int kept = pending - 1;
    while (pending < 5) digits[pending++] = 84;
    if (!append_bytes(out, group_value(digits), static_cast<size_t>(kept), max_output)) return {};
  }
  return out;
}

}  // namespace KorExtract
