// Locale-independent readers of integers and object references from NUL-terminated text,
// plus bounded forms for the file's bytes, which carry no terminator.
#pragma once

#include <cstddef>
#include <string_view>

#include "pdf/byte_classes.h"

namespace KorExtract {

// The first position at or after pos that is not text white space; s.size() when none.
inline size_t skip_text_space(std::string_view s, size_t pos) {
  while (pos < s.size() && is_text_space(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}
// Value of a hexadecimal digit of either case; -1 for any other byte.
inline int hex_digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Optional white space, optional sign directly followed by digits. Saturates at the range of
// long instead of overflowing. Without a digit: 0 and *end = s.
long kv_strtol(const char* s, char** end, int base);

// The same over the bytes [s, limit): never reads at or past limit.
long kv_strtol_bounded(const char* s, const char* limit, const char** end);

// Object numbers and generations that do not fit in int are refused, not cut.
bool kv_parse_obj_ref(const char* p, int& num, int& gen);
bool kv_parse_obj_header(const char* p, int& num, int& gen);
bool kv_parse_xref_line(const char* p, long& offset, int& gen, char& type);
bool kv_parse_xref_line_3(const char* p, int& first, int& second, char& type, int& consumed);

// Bounded forms of the header and reference readers, for text taken straight from the file.
bool kv_parse_obj_header_bounded(const char* p, const char* limit, int& num, int& gen);
bool kv_parse_obj_ref_bounded(const char* p, const char* limit, int& num, int& gen);
bool kv_parse_xref_line_bounded(const char* p, const char* limit, long& offset, int& gen,
                                char& type);
bool kv_parse_xref_line_3_bounded(const char* p, const char* limit, int& first, int& second,
                                  char& type, int& consumed);

// strtod in the "C" locale, whatever the process locale is.
double kv_strtod(const char* s, char** end);
// The same over the bytes [s, limit); *end = s when nothing converts.
double kv_strtod_bounded(const char* s, const char* limit, const char** end);

// Clamp a 64-bit value into int: where a value taken from a file is cut to int it saturates
// instead of wrapping, so a huge number never turns into a small or negative one.
int clamp_to_int(long long v);
// The same for float: values beyond its range become infinities, as IEEE rounding would give,
// without an out-of-range conversion.
float saturating_float(double v);

}  // namespace KorExtract
