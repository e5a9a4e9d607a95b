/*
 * Writes JSON values into a std::string: integers and doubles as text, non-finite doubles as null,
 * and strings quoted and escaped after each byte is checked against well-formed UTF-8. A malformed
 * string throws nlohmann's type_error 316 with the failing index and byte. out then keeps whatever
 * was appended before the bad byte, opening quote included.
 */
#include "module/json_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace KorExtract {

namespace {

std::string hex_byte(unsigned char b) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[b >> 4], digits[b & 0x0F]};
}

[[noreturn]] void throw_invalid_byte(size_t index, unsigned char b) {
  throw nlohmann::json::type_error::create(
      316, "invalid UTF-8 byte at index " + std::to_string(index) + ": 0x" + hex_byte(b),
      static_cast<const nlohmann::json*>(nullptr));
}

[[noreturn]] void throw_incomplete(unsigned char last) {
  throw nlohmann::json::type_error::create(
      316, "incomplete UTF-8 string; last byte: 0x" + hex_byte(last),
      static_cast<const nlohmann::json*>(nullptr));
}

void append_ascii_escaped(std::string& out, unsigned char b) {
  switch (b) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (b <= 0x1F) {
    out += "\\u00";
    static const char digits[] = "0123456789abcdef";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  } else {
    out.push_back(static_cast<char>(b));
  }
}

// Length of the sequence a lead byte opens and the allowed range of its second byte, from
// the table of well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
struct LeadByte {
  size_t length = 0;  // 0: the byte cannot start a sequence
  unsigned char low = 0x80, high = 0xBF;
};

// Continuation bytes 80 to BF, C0, C1 and F5 to FF all get length 0, since no well-formed sequence
// starts with them.
LeadByte classify_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

}  // namespace

void append_json_double(std::string& out, double value) {
  // JSON has no NaN or infinity, so they become null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 64> buffer;
  char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), end);
}

void append_json_int(std::string& out, int64_t value) {
  std::array<char, 24> buffer;
  // An int64 needs at most 20 characters, so the 24-byte buffer never makes to_chars fail.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void append_json_uint(std::string& out, uint64_t value) {
  std::array<char, 24> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      append_ascii_escaped(out, b);
      ++i;
      continue;
    }
    const LeadByte lead = classify_lead(b);
    if (lead.length == 0) throw_invalid_byte(i, b);
    // Only the second byte has a narrowed range. E0 A0 80 passes, while E0 80 80 (overlong) and ED
    // A0 80 (surrogate) fail at index i + 1.
    for (size_t k = 1; k < lead.length; ++k) {
      // A sequence cut off by the end names the text's last byte: "a\xC3" raises "incomplete UTF-8
      // string; last byte: 0xC3".
      if (i + k >= n) throw_incomplete(static_cast<unsigned char>(text.back()));
      const auto next = static_cast<unsigned char>(text[i + k]);
      const unsigned char low = k == 1 ? lead.low : 0x80;
      const unsigned char high = k == 1 ? lead.high : 0xBF;
      if (next < low || next > high) throw_invalid_byte(i + k, next);
    }
    out.append(text.data() + i, lead.length);
    i += lead.length;
  }
  out.push_back('"');
}

}  // namespace KorExtract
