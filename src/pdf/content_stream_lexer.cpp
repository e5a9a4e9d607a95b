/*
 * Splits content-stream bytes into tokens. Each call to next skips white space and comments,
 * classifies the first byte, scans to the token's end and moves pos_ past it. The container
 * skippers call next in a loop and count depth. The free functions work afterwards from a token's
 * span: literal_string_end finds where a "(" string closes, and the value helpers turn number,
 * literal-string and hex-string spans into doubles and bytes.
 */
#include "pdf/content_stream_lexer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "pdf/byte_classes.h"
#include "pdf/inline_image_end.h"
#include "pdf/number_readers.h"

namespace KorExtract {

namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Index of the first space or delimiter at or after pos, or size when there is none; this is where
// a name or keyword ends.
size_t regular_run_end(const uint8_t* data, size_t size, size_t pos) {
  while (pos < size && !is_pdf_space_or_delimiter(data[pos])) ++pos;
  return pos;
}

// Text of at most 15 digits with at most one point, as the quotient of two exactly held
// doubles: one correctly rounded division gives what a full conversion gives. Content streams
// are mostly such numbers; false for anything else.
bool read_short_decimal(const char* first, const char* last, double& value) {
  // Every power up to 1e15 is exact in a double, and 15 digits stay below 2^53, so both sides of
  // the division are exact. For example, "12.50" gives 1250 / 1e2 = 12.5, and "1.2.3" stops at its
  // second point and gives 12 / 1e1.
  constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  uint64_t digits = 0;
  int count = 0;
  int fraction = -1;  // digits after the point, once there is one
  for (const char* p = first; p < last; ++p) {
    if (*p == '.') {
      if (fraction >= 0) break;  // a second point ends the number
      fraction = 0;
      continue;
    }
    // A sixteenth digit leaves this path, and content_number_value then falls back on from_chars.
    if (++count > 15) return false;
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    if (fraction >= 0) ++fraction;
  }
  // A lone point, or text that is empty after the sign, has no digits.
  if (count == 0) return false;
  value = static_cast<double>(digits);
  if (fraction > 0) value /= kPowersOfTen[fraction];
  return true;
}

}  // namespace

// A comment stops before its CR or LF, and the next pass of the loop takes that byte as white
// space.
void ContentLexer::skip_space() {
  while (pos_ < size_) {
    const uint8_t c = data_[pos_];
    if (is_pdf_space(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < size_ && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
    } else {
      return;
    }
  }
}

ContentToken ContentLexer::next() {
  skip_space();
  ContentToken token;
  token.begin = pos_;
  // At the end of the data the token stays kEnd, with begin and end both at size_.
  if (pos_ >= size_) {
    token.end = size_;
    return token;
  }
  const uint8_t c = data_[pos_];
  const uint8_t bits = byte_class_bits(c);
  // The class bits of the first byte alone decide between a number and a keyword.
  if ((bits & kDelimiterBit) == 0) {
    if ((bits & kNumberStartBit) != 0) {
      // A sign, then digits and points: what follows them starts the next token ("1q" is a
      // number and the operator q, "1e5" the number 1 and the keyword e5).
      size_t i = pos_ + (c == '+' || c == '-' ? 1 : 0);
      while (i < size_ && (is_digit(data_[i]) || data_[i] == '.')) ++i;
      token.kind = ContentTokenKind::kNumber;
      token.end = i;
    } else {
      token.kind = ContentTokenKind::kKeyword;
      // The run ends at the next space or delimiter, so "Tj[" gives the keyword Tj and then an
      // array open.
      token.end = regular_run_end(data_, size_, pos_ + 1);
      // Only a keyword of exactly the two bytes BI starts an inline image, and only when
      // inline_images_ is set; the token then takes the span and closed flag that
      // inline_image_span reports.
      if (inline_images_ && token.end - pos_ == 2 && c == 'B' && data_[pos_ + 1] == 'I') {
        const InlineImageSpan image = inline_image_span(data_, size_, token.end);
        token.kind = ContentTokenKind::kInlineImage;
        token.end = image.end;
        token.closed = image.closed;
      }
    }
    pos_ = token.end;
    return token;
  }
  // "<<" and ">>" are the only delimiters of two bytes.
  const bool doubled = pos_ + 1 < size_ && data_[pos_ + 1] == c;
  token.kind = ContentTokenKind::kStray;
  // The default is a one-byte kStray. Only "<<" and ">>" take two bytes, so "))" is a stray ")"
  // followed by another.
  token.end = pos_ + (doubled && (c == '<' || c == '>') ? 2 : 1);
  switch (c) {
    case '(':
      token.kind = ContentTokenKind::kString;
      // literal_string_end sets token.closed itself.
      token.end = literal_string_end(data_, size_, pos_, token.closed);
      break;
    case '<':
      if (doubled) {
        token.kind = ContentTokenKind::kDictOpen;
        break;
      }
      token.kind = ContentTokenKind::kHexString;
      // The hex string ends after the first ">" following the "<", whatever lies between; without
      // one it runs to the data's end.
      if (const void* close = std::memchr(data_ + pos_ + 1, '>', size_ - pos_ - 1)) {
        token.end = static_cast<size_t>(static_cast<const uint8_t*>(close) - data_) + 1;
      } else {
        token.closed = false;
        token.end = size_;
      }
      break;
    case '>':
      // A ">" alone stays a one-byte kStray.
      if (doubled) token.kind = ContentTokenKind::kDictClose;
      break;
    case '[':
      token.kind = ContentTokenKind::kArrayOpen;
      break;
    case ']':
      token.kind = ContentTokenKind::kArrayClose;
      break;
    case '/':
      token.kind = ContentTokenKind::kName;
      // A "/" followed directly by a space or delimiter gives a one-byte name.
      token.end = regular_run_end(data_, size_, pos_ + 1);
      break;
    default:  // ")", "{", "}"
      break;
  }
  pos_ = token.end;
  return token;
}

bool ContentLexer::skip_dictionary() {
  // Only "<<" and ">>" move the depth. Strings, arrays and stray bytes come through as whole
  // tokens, so a ">>" inside a string never closes anything.
  size_t depth = 1;
  for (;;) {
    const ContentToken token = next();
    if (token.kind == ContentTokenKind::kEnd) return false;
    if (token.kind == ContentTokenKind::kDictOpen) {
      ++depth;
    } else if (token.kind == ContentTokenKind::kDictClose && --depth == 0) {
      return true;
    }
  }
}

bool ContentLexer::skip_container(const ContentToken& open) {
  if (open.kind == ContentTokenKind::kDictOpen) return skip_dictionary();
  // Depth counts brackets only; nested dictionaries are consumed whole below.
  size_t depth = 1;
  for (;;) {
    const ContentToken token = next();
    switch (token.kind) {
      case ContentTokenKind::kEnd:
        return false;
      case ContentTokenKind::kArrayOpen:
        ++depth;
        break;
      case ContentTokenKind::kArrayClose:
        if (--depth == 0) return true;
        break;
      case ContentTokenKind::kDictOpen:
        // A dictionary is skipped as a unit, so any "]" inside it cannot close the array.
        if (!skip_dictionary()) return false;
        break;
      default:
        break;
    }
  }
}

// The "(" at pos raises depth to 1 on the first step, and a backslash skips the byte after it, so
// "\)" never closes. For "(a(b)c)" the depth goes 1, 2, 1, 0, and the result is the index past the
// last ")".
size_t literal_string_end(const uint8_t* data, size_t size, size_t pos, bool& closed) {
  size_t depth = 0;
  for (size_t i = pos; i < size; ++i) {
    const uint8_t c = data[i];
    if (c == '\\') {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      closed = true;
      return i + 1;
    }
  }
  closed = false;
  return size;
}

double content_number_value(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  // The sign is taken off first, so both conversions below see only digits and points.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) negative = text[i++] == '-';
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  double value = 0;
  if (read_short_decimal(first, last, value)) return negative ? -value : value;
  // Fixed format takes no exponent and stops at a second point.
  const auto r = std::from_chars(first, last, value, std::chars_format::fixed);
  if (r.ec == std::errc::invalid_argument) return 0;  // no digits: a sign or a point alone
  if (r.ec == std::errc::result_out_of_range) {
    // Too large when a non-zero digit stands before the point, else too small.
    value = 0;
    // For example, 400 digits before the point give HUGE_VAL, while "0.", 400 zeros and a 1 have
    // only zeros before the point and give 0.
    for (const char* p = first; p < r.ptr && *p != '.'; ++p) {
      if (*p != '0') {
        value = HUGE_VAL;
        break;
      }
    }
  }
  return negative ? -value : value;
}

void append_literal_string_bytes(const uint8_t* data, const ContentToken& string,
                                 std::vector<uint8_t>& out) {
  // begin + 1 skips the "(".
  size_t p = string.begin + 1;
  const size_t last = string.closed ? string.end - 1 : string.end;  // before the ")"
  while (p < last) {
    // Ordinary bytes go over in one piece; nested parentheses are bytes of the string.
    size_t run = p;
    while (run < last && data[run] != '\\') ++run;
    out.insert(out.end(), data + p, data + run);
    p = run;
    if (p >= last) break;
    if (p + 1 >= last) {  // a backslash that the data ends after stays
      out.push_back('\\');
      break;
    }
    const uint8_t e = data[p + 1];
    p += 2;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back(0x08); break;
      case 'f': out.push_back(0x0C); break;
      // A backslash before LF, or before CR with an optional LF, continues the line and adds
      // nothing.
      case '\n': break;
      case '\r':
        if (p < last && data[p] == '\n') ++p;
        break;
      default:
        // Up to three octal digits are read, keeping the low eight bits: "\101" gives 65, and
        // "\777" gives 511 & 0xFF = 255.
        if (e >= '0' && e <= '7') {
          unsigned value = e - '0';
          for (int k = 0; k < 2 && p < last && data[p] >= '0' && data[p] <= '7'; ++k, ++p) {
            value = value * 8 + (data[p] - '0');
          }
          out.push_back(static_cast<uint8_t>(value & 0xFF));
        } else {
          out.push_back(e);  // ( ) \ and any other byte stand for themselves
        }
    }
  }
}

void append_hex_string_bytes(const uint8_t* data, const ContentToken& string,
                             std::vector<uint8_t>& out) {
  const size_t last = string.closed ? string.end - 1 : string.end;  // before the ">"
  int high = -1;
  // begin + 1 skips the "<".
  for (size_t p = string.begin + 1; p < last; ++p) {
    const uint8_t c = data[p];
    if (is_pdf_space(c)) continue;
    const int digit = hex_digit_value(c);
    // A byte that is not a hex digit counts as 0 and still fills a half.
    const int v = digit < 0 ? 0 : digit;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // An odd count pads the last byte: "<414>" gives 0x41 and then 0x40.
  if (high >= 0) out.push_back(static_cast<uint8_t>(high * 16));
}

}  // namespace KorExtract
