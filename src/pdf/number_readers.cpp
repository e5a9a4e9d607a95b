#include "pdf/number_readers.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace KorExtract {
namespace {

// A cursor over either a NUL-terminated text (limit null) or the bytes [p, limit). In the
// bounded form a NUL byte is an ordinary byte; in the unbounded form it ends the text.
struct Cursor {
  const char* p;
  const char* limit;
  bool at_end() const { return limit ? p >= limit : *p == '\0'; }
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(*p); }
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

void skip_space(Cursor& c) {
  while (!c.at_end() && is_text_space(static_cast<unsigned char>(*c.p))) ++c.p;
}

// White space, optional sign directly followed by a digit, digits. The value saturates at the
// range of long: a run of digits too long to fit cannot wrap into a small or negative number.
// Returns false (cursor untouched) when no digit is read.
bool read_long(Cursor& c, int base, long& out) {
  Cursor q = c;
  skip_space(q);
  bool negative = false;
  int ch = q.peek();
  if (ch == '+' || ch == '-') {
    Cursor after = q;
    ++after.p;
    if (!is_digit(after.peek())) return false;
    negative = ch == '-';
    q = after;
  }
  if (!is_digit(q.peek())) return false;
  if (base < 2) base = 10;
  // Accumulate as a negative number so that LONG_MIN is reachable. value * base - digit
  // stays in range exactly when value > cutoff, or value == cutoff and digit <= cutoff_digit.
  const long cutoff = LONG_MIN / base;
  const long cutoff_digit = -(LONG_MIN % base);
  long value = 0;
  bool saturated = false;
  while (is_digit(q.peek())) {
    long digit = q.peek() - '0';
    if (!saturated) {
      if (value < cutoff || (value == cutoff && digit > cutoff_digit)) {
        saturated = true;
      } else {
        value = value * base - digit;
      }
    }
    ++q.p;
  }
  if (negative) {
    out = saturated ? LONG_MIN : value;
  } else {
    out = (saturated || value == LONG_MIN) ? LONG_MAX : -value;
  }
  c = q;
  return true;
}

// "N G <keyword>": N > 0, G >= 0 with at least one digit (a sign is allowed), optional white
// space, then the keyword. Numbers that do not fit in int are refused rather than cut: no
// object can carry such a number.
bool parse_num_gen_keyword(Cursor c, const char* keyword, int& num, int& gen) {
  long n = 0, g = 0;
  if (!read_long(c, 10, n) || n <= 0 || n > INT_MAX) return false;
  if (!read_long(c, 10, g) || g < 0 || g > INT_MAX) return false;
  skip_space(c);
  for (const char* k = keyword; *k; ++k) {
    if (c.peek() != static_cast<unsigned char>(*k)) return false;
    ++c.p;
  }
  num = static_cast<int>(n);
  gen = static_cast<int>(g);
  return true;
}

bool parse_xref_line(Cursor c, long& offset, int& gen, char& type) {
  long off = 0, g = 0;
  if (!read_long(c, 10, off) || off < 0) return false;
  if (!read_long(c, 10, g) || g < 0) return false;
  skip_space(c);
  int t = c.peek();
  if (t != 'f' && t != 'n') return false;
  offset = off;
  gen = clamp_to_int(g);
  type = static_cast<char>(t);
  return true;
}

bool parse_xref_line_3(Cursor c, int& first, int& second, char& type, int& consumed) {
  const char* start = c.p;
  long a = 0, b = 0;
  if (!read_long(c, 10, a)) return false;
  if (!read_long(c, 10, b)) return false;
  skip_space(c);
  if (c.at_end() || *c.p == '\0') return false;
  long long used = (c.p - start) + 1;
  if (used > INT_MAX) return false;
  first = clamp_to_int(a);
  second = clamp_to_int(b);
  type = *c.p;
  consumed = static_cast<int>(used);
  return true;
}

locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

long kv_strtol(const char* s, char** end, int base) {
  long v = 0;
  Cursor c{s, nullptr};
  if (!read_long(c, base, v)) {
    if (end) *end = const_cast<char*>(s);
    return 0;
  }
  if (end) *end = const_cast<char*>(c.p);
  return v;
}

long kv_strtol_bounded(const char* s, const char* limit, const char** end) {
  long v = 0;
  Cursor c{s, limit};
  if (!read_long(c, 10, v)) {
    if (end) *end = s;
    return 0;
  }
  if (end) *end = c.p;
  return v;
}

bool kv_parse_obj_ref(const char* p, int& num, int& gen) {
  return parse_num_gen_keyword(Cursor{p, nullptr}, "R", num, gen);
}

bool kv_parse_obj_header(const char* p, int& num, int& gen) {
  return parse_num_gen_keyword(Cursor{p, nullptr}, "obj", num, gen);
}

bool kv_parse_obj_header_bounded(const char* p, const char* limit, int& num, int& gen) {
  return parse_num_gen_keyword(Cursor{p, limit}, "obj", num, gen);
}

bool kv_parse_obj_ref_bounded(const char* p, const char* limit, int& num, int& gen) {
  return parse_num_gen_keyword(Cursor{p, limit}, "R", num, gen);
}

bool kv_parse_xref_line(const char* p, long& offset, int& gen, char& type) {
  return parse_xref_line(Cursor{p, nullptr}, offset, gen, type);
}

bool kv_parse_xref_line_bounded(const char* p, const char* limit, long& offset, int& gen,
                                char& type) {
  return parse_xref_line(Cursor{p, limit}, offset, gen, type);
}

bool kv_parse_xref_line_3(const char* p, int& first, int& second, char& type, int& consumed) {
  return parse_xref_line_3(Cursor{p, nullptr}, first, second, type, consumed);
}

bool kv_parse_xref_line_3_bounded(const char* p, const char* limit, int& first, int& second,
                                  char& type, int& consumed) {
  return parse_xref_line_3(Cursor{p, limit}, first, second, type, consumed);
}

double kv_strtod(const char* s, char** end) {
  locale_t loc = c_locale();
  if (loc == static_cast<locale_t>(0)) {
    // No "C" locale handle: from_chars never consults the process locale (it lacks only
    // strtod's hexadecimal form and the leading "+").
    const char* p = s;
    while (is_text_space(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' && p[1] != '-') ++p;
    double v = 0;
    auto r = std::from_chars(p, p + std::strlen(p), v);
    if (r.ec == std::errc::invalid_argument) {
      if (end) *end = const_cast<char*>(s);
      return 0;
    }
    if (end) *end = const_cast<char*>(r.ptr);
    return v;
  }
  return strtod_l(s, end, loc);
}

double kv_strtod_bounded(const char* s, const char* limit, const char** end) {
  // strtod needs a terminator: copy the bytes that can belong to a number into a small buffer.
  const char* p = s;
  while (p < limit && is_text_space(static_cast<unsigned char>(*p))) ++p;
  char buf[128];
  size_t n = 0;
  const char* q = p;
  while (q < limit && n + 1 < sizeof buf) {
    unsigned char ch = static_cast<unsigned char>(*q);
    bool ok = is_digit(ch) || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
              ch == '.' || ch == '+' || ch == '-';
    if (!ok) break;
    buf[n++] = *q++;
  }
  buf[n] = '\0';
  char* e = nullptr;
  double v = kv_strtod(buf, &e);
  if (e == buf) {
    if (end) *end = s;
    return 0;
  }
  if (end) *end = p + (e - buf);
  return v;
}

float saturating_float(double v) {
  if (std::isnan(v)) return static_cast<float>(v);
  if (v > FLT_MAX) return INFINITY;
  if (v < -FLT_MAX) return -INFINITY;
  return static_cast<float>(v);
}

int clamp_to_int(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace KorExtract
