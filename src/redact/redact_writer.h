// The canonical text form of a rewritten content stream: every surviving operand and operator
// is written out again, strings in hexadecimal, numbers through single precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "redact/content_tokens.h"

namespace korvane {

// The stream being built; its operations append to it.
class __attribute__((visibility("default"))) KorRedactWriter : public std::string {
 public:
  // " <op>\n"
  void emit_op(std::string_view op);
  // " " and the number narrowed to single precision.
  void emit_number(double x);
};

// x in single precision; beyond the float range, an infinity of its sign (the conversion itself
// would be undefined there).
float narrow_to_float(double x);

// "%.9f" of v widened to double, trailing zeros and then a trailing point removed, written
// without the process locale; returns the length (at most 31). A non-finite v is written as 0,
// and a magnitude whose nine-decimal text would not fit is written with fewer decimals, or
// clamped to the largest that fits.
size_t format_pdf_number(char (&buffer)[32], float v);
void append_pdf_number(std::string& out, float v);

// A token by type: " 12", "<4869>", " /F1", " [ 1 2<78>]", " <<...>>"; nothing for types 0, 1.
// A number beyond single precision is written as its source text.
void serialize_operand(std::string& out, const Token& token);
void append_line(std::string& out, std::string_view text);
// "<" + two upper-case hex digits per byte + ">".
void append_hex_string(std::string& out, const uint8_t* bytes, size_t size);
inline void append_hex_string(std::string& out, const std::vector<uint8_t>& bytes) {
  append_hex_string(out, bytes.data(), bytes.size());
}

}  // namespace korvane
