#include "extract/content_lexer.h"

#include <charconv>
#include <cmath>

#include "extract/extract_limits.h"
#include "pdf/byte_classes.h"
#include "pdf/lexers.h"

namespace KorExtract {

namespace {

constexpr size_t kStringStartCapacity = 64;

bool is_space_or_delimiter(uint8_t c) { return is_pdf_space(c) || is_pdf_delimiter(c); }

void skip_space(const std::vector<uint8_t>& content, size_t& pos) {
  const char* begin = reinterpret_cast<const char*>(content.data());
  skip_whitespace_and_comments(begin, begin + content.size(), pos);
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Text of at most 15 digits with at most one point, as the quotient of two exactly held
// doubles: one correctly rounded division gives what a full conversion gives. Content streams
// are mostly such numbers; false for anything else.
bool read_short_decimal(const char* first, const char* last, double& value) {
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
    if (++count > 15) return false;
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    if (fraction >= 0) ++fraction;
  }
  if (count == 0) return false;
  value = static_cast<double>(digits);
  if (fraction > 0) value /= kPowersOfTen[fraction];
  return true;
}

// The run of digits and points after an optional sign. Only these bytes are converted, so an
// exponent, a hexadecimal prefix or the bytes after the run never become part of the number.
double read_number(const std::vector<uint8_t>& content, size_t& pos) {
  bool negative = false;
  if (content[pos] == '+' || content[pos] == '-') negative = content[pos++] == '-';
  const size_t start = pos;
  while (pos < content.size() && (is_digit(content[pos]) || content[pos] == '.')) ++pos;
  const char* first = reinterpret_cast<const char*>(content.data()) + start;
  const char* last = reinterpret_cast<const char*>(content.data()) + pos;
  double value = 0;
  if (read_short_decimal(first, last, value)) return negative ? -value : value;
  const auto r = std::from_chars(first, last, value, std::chars_format::fixed);
  if (r.ec == std::errc::invalid_argument) return 0;  // no digits: a sign or a point alone
  if (r.ec == std::errc::result_out_of_range) {
    // Too large when a non-zero digit stands before the point, else too small.
    value = 0;
    for (const char* p = first; p < r.ptr && *p != '.'; ++p) {
      if (*p != '0') {
        value = HUGE_VAL;
        break;
      }
    }
  }
  return negative ? -value : value;
}

void read_name(const std::vector<uint8_t>& content, size_t& pos, std::string& name) {
  const size_t start = ++pos;
  while (pos < content.size() && !is_space_or_delimiter(content[pos])) ++pos;
  name.assign(content.begin() + static_cast<std::ptrdiff_t>(start),
              content.begin() + static_cast<std::ptrdiff_t>(pos));
}

// pos at "<<". Strings are read as a whole so that brackets inside them do not count; the
// nesting is a counter, not a recursion.
bool read_dictionary(const std::vector<uint8_t>& content, size_t& pos, std::string& raw) {
  const size_t start = pos;
  pos += 2;
  size_t depth = 1;
  while (pos < content.size()) {
    const uint8_t c = content[pos];
    const bool next_same = pos + 1 < content.size() && content[pos + 1] == c;
    if (c == '%') {
      while (pos < content.size() && content[pos] != '\r' && content[pos] != '\n') ++pos;
    } else if (c == '(') {
      (void)parse_literal_string(content, pos);
    } else if (c == '<' && next_same) {
      ++depth;
      pos += 2;
    } else if (c == '<') {
      (void)parse_hex_string_at(content, pos);
    } else if (c == '>' && next_same) {
      pos += 2;
      if (--depth == 0) {
        raw.assign(content.begin() + static_cast<std::ptrdiff_t>(start),
                   content.begin() + static_cast<std::ptrdiff_t>(pos));
        return true;
      }
    } else {
      ++pos;
    }
  }
  return false;
}

bool read_operand_at(const std::vector<uint8_t>& content, size_t& pos, ContentOperand& out,
                     int depth, size_t& items_left);

// pos at "[" of an array too deep to keep: reads over it, with a counter for its own nesting.
void skip_array(const std::vector<uint8_t>& content, size_t& pos, size_t& items_left) {
  ++pos;
  size_t level = 1;
  for (;;) {
    skip_space(content, pos);
    if (pos >= content.size()) return;
    if (content[pos] == ']' || content[pos] == '[') {
      if (content[pos++] == '[') {
        ++level;
      } else if (--level == 0) {
        return;
      }
      continue;
    }
    ContentOperand dropped;
    if (!read_operand_at(content, pos, dropped, 0, items_left) && pos < content.size()) ++pos;
  }
}

// pos at "[". Ends at "]" or at the end of data; a byte that starts no operand (a keyword
// such as true or null, a stray ")") is skipped alone. Items are read into the records that
// out.items already holds, so a reused array record keeps its strings' buffers.
void read_array(const std::vector<uint8_t>& content, size_t& pos, ContentOperand& out, int depth,
                size_t& items_left) {
  ++pos;
  size_t count = 0;
  for (;;) {
    skip_space(content, pos);
    if (pos >= content.size()) break;
    if (content[pos] == ']') {
      ++pos;
      break;
    }
    if (content[pos] == '[' && depth + 1 >= limits::kMaxContentArrayDepth) {
      skip_array(content, pos, items_left);
      continue;
    }
    if (count == out.items.size()) out.items.emplace_back();
    if (read_operand_at(content, pos, out.items[count], depth + 1, items_left)) {
      if (items_left > 0) {
        --items_left;
        ++count;
      }
    } else if (pos < content.size()) {
      ++pos;
    }
  }
  out.items.resize(count);
}

bool read_operand_at(const std::vector<uint8_t>& content, size_t& pos, ContentOperand& out,
                     int depth, size_t& items_left) {
  // Whatever out held is overwritten; only the capacity of its buffers is kept.
  out.kind = 1;
  out.number = 0;
  out.name.clear();
  out.bytes.clear();
  out.raw.clear();
  skip_space(content, pos);
  if (pos >= content.size() || content[pos] != '[') out.items.clear();
  if (pos >= content.size()) return false;
  const uint8_t c = content[pos];
  if (c == '(') {
    out.kind = 2;
    // Room for a typical shown string at once rather than growing from one byte.
    if (out.bytes.capacity() < kStringStartCapacity) out.bytes.reserve(kStringStartCapacity);
    parse_literal_string_into(content, pos, out.bytes);
    return true;
  }
  if (c == '<' && pos + 1 < content.size() && content[pos + 1] == '<') {
    out.kind = 4;
    return read_dictionary(content, pos, out.raw);
  }
  if (c == '<') {
    out.kind = 2;
    out.bytes = parse_hex_string_at(content, pos);
    return true;
  }
  if (c == '/') {
    out.kind = 1;
    read_name(content, pos, out.name);
    return true;
  }
  if (c == '[') {
    out.kind = 3;
    read_array(content, pos, out, depth, items_left);
    return true;
  }
  if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
    out.kind = 0;
    out.number = read_number(content, pos);
    return true;
  }
  return false;
}

}  // namespace

bool read_operand(const std::vector<uint8_t>& content, size_t& pos, ContentOperand& out) {
  size_t items_left = limits::kMaxContentArrayItems;
  return read_operand_at(content, pos, out, 0, items_left);
}

bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos,
                           std::string_view& keyword) {
  skip_space(content, pos);
  if (pos >= content.size()) return false;
  if (is_pdf_delimiter(content[pos])) {
    ++pos;
    return false;
  }
  const size_t start = pos;
  while (pos < content.size() && !is_space_or_delimiter(content[pos])) ++pos;
  keyword = std::string_view(reinterpret_cast<const char*>(content.data()) + start, pos - start);
  return true;
}

bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos,
                           std::string& keyword) {
  std::string_view view;
  if (!read_operator_keyword(content, pos, view)) return false;
  keyword.assign(view);
  return true;
}

void skip_inline_image(const std::vector<uint8_t>& content, size_t& pos) {
  const size_t size = content.size();
  // The image dictionary, up to the keyword ID standing on its own.
  while (pos < size) {
    skip_space(content, pos);
    if (pos >= size) return;
    const bool id_here = pos + 1 < size && content[pos] == 'I' && content[pos + 1] == 'D' &&
                         (pos == 0 || is_space_or_delimiter(content[pos - 1])) &&
                         (pos + 2 == size || is_space_or_delimiter(content[pos + 2]));
    if (id_here) {
      pos += 2;
      if (pos + 1 < size && content[pos] == '\r' && content[pos + 1] == '\n') {
        pos += 2;
      } else if (pos < size && is_pdf_space(content[pos])) {
        ++pos;
      }
      break;
    }
    ContentOperand ignored;
    if (read_operand(content, pos, ignored)) continue;
    if (pos >= size) return;
    std::string keyword;  // any keyword, EI included: without ID the search goes on
    (void)read_operator_keyword(content, pos, keyword);
  }
  // The data: EI must follow white space, since a delimiter or letter before it can be data.
  for (size_t i = pos; i + 1 < size; ++i) {
    if (content[i] == 'E' && content[i + 1] == 'I' && i > 0 && is_pdf_space(content[i - 1]) &&
        (i + 2 == size || is_space_or_delimiter(content[i + 2]))) {
      pos = i + 2;
      return;
    }
  }
  pos = size;
}

}  // namespace KorExtract
