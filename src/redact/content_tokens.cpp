#include "redact/content_tokens.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "extract/extract_limits.h"
#include "redact/redact_limits.h"

namespace korvane {

namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

struct HexDigits {
  int8_t value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c) {
      value[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                 : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                 : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                                        : int8_t(-1);
    }
  }
};
constexpr HexDigits kHexDigits;

int hex_value(uint8_t c) { return kHexDigits.value[c]; }

size_t skip_space_and_comments(const uint8_t* data, size_t pos, size_t end) {
  while (pos < end) {
    if (is_rewriter_space(data[pos])) {
      ++pos;
    } else if (data[pos] == '%') {
      while (pos < end && data[pos] != '\r' && data[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
  return pos;
}

size_t regular_run_end(const uint8_t* data, size_t pos, size_t end) {
  while (pos < end && !is_rewriter_space(data[pos]) && !is_pdf_delimiter(data[pos])) ++pos;
  return pos;
}

// The string from its opening "(" decoded onto out, or only read over when out is null;
// nothing, with pos unchanged, at any other byte.
void literal_string(const uint8_t* data, size_t& pos, size_t end, std::vector<uint8_t>* out) {
  if (pos >= end || data[pos] != '(') return;
  size_t p = pos + 1;
  int depth = 1;
  while (p < end) {
    // Ordinary bytes go over in one piece.
    size_t run = p;
    while (run < end && data[run] != '\\' && data[run] != '(' && data[run] != ')') ++run;
    if (out != nullptr) out->insert(out->end(), data + p, data + run);
    p = run;
    if (p >= end) break;
    const uint8_t c = data[p];
    if (c == '\\') {
      if (p + 1 >= end) {
        if (out != nullptr) out->push_back('\\');
        ++p;
        break;
      }
      const uint8_t e = data[p + 1];
      p += 2;
      int byte = -1;
      switch (e) {
        case 'n': byte = 10; break;
        case 'r': byte = 13; break;
        case 't': byte = 9; break;
        case 'b': byte = 8; break;
        case 'f': byte = 12; break;
        case '\n': break;
        case '\r':
          if (p < end && data[p] == '\n') ++p;
          break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            for (int i = 0; i < 2 && p < end && data[p] >= '0' && data[p] <= '7'; ++i, ++p) {
              value = value * 8 + (data[p] - '0');
            }
            byte = static_cast<int>(value & 0xFF);
          } else {
            byte = e;  // ( ) \ and any other byte stand for themselves
          }
      }
      if (byte >= 0 && out != nullptr) out->push_back(static_cast<uint8_t>(byte));
      continue;
    }
    ++p;
    if (c == '(') {
      ++depth;
    } else if (--depth == 0) {
      break;
    }
    if (out != nullptr) out->push_back(c);
  }
  pos = p;
}

// The string from its opening "<" (not "<<") decoded onto out, or only read over when out is
// null; nothing, with pos unchanged, at any other byte. Bytes that are no hex digit are skipped.
void hex_string(const uint8_t* data, size_t& pos, size_t end, std::vector<uint8_t>* out) {
  if (pos >= end || data[pos] != '<' || (pos + 1 < end && data[pos + 1] == '<')) return;
  const size_t first = pos + 1;
  const auto* close = static_cast<const uint8_t*>(std::memchr(data + first, '>', end - first));
  const size_t last = close != nullptr ? static_cast<size_t>(close - data) : end;
  pos = close != nullptr ? last + 1 : end;
  if (out == nullptr) return;
  const size_t start = out->size();
  out->resize(start + (last - first) / 2 + 1);
  uint8_t* w = out->data() + start;
  int high = -1;
  for (size_t p = first; p < last; ++p) {
    const int v = hex_value(data[p]);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      *w++ = static_cast<uint8_t>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) *w++ = static_cast<uint8_t>(high * 16);
  out->resize(static_cast<size_t>(w - out->data()));
}

// The longest run of digits and points after one optional sign, converted without the process
// locale; the conversion stops at the first character it cannot use ("1.2.3" is 1.2).
void read_number(const uint8_t* data, size_t& pos, size_t end, Token& out) {
  size_t p = pos;
  bool negative = false;
  if (data[p] == '+' || data[p] == '-') {
    negative = data[p] == '-';
    ++p;
  }
  const size_t digits = p;
  bool whole_part = false;  // a non-zero digit before any point
  bool point = false;
  while (p < end && (is_digit(data[p]) || data[p] == '.')) {
    point = point || data[p] == '.';
    whole_part = whole_part || (!point && data[p] != '0');
    ++p;
  }
  double value = 0;
  const char* first = reinterpret_cast<const char*>(data + digits);
  const char* last = reinterpret_cast<const char*>(data + p);
  const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    value = whole_part ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0;  // a lone sign or point
    negative = false;
  }
  out.type = Token::kNumber;
  out.number = negative ? -value : value;
  // Single precision cannot hold it: the writer gives it back as the source wrote it.
  if (std::fabs(out.number) > std::numeric_limits<float>::max()) {
    out.raw.assign(reinterpret_cast<const char*>(data + pos), p - pos);
  }
  pos = p;
}

// From "<<" with depth 1; strings inside are skipped whole so that their brackets do not count.
bool read_dictionary(const uint8_t* data, size_t& pos, size_t end, Token& out) {
  const size_t start = pos;
  size_t p = pos + 2;
  int depth = 1;
  while (p < end) {
    const uint8_t c = data[p];
    if (c == '%') {
      while (p < end && data[p] != '\r' && data[p] != '\n') ++p;
    } else if (c == '(') {
      literal_string(data, p, end, nullptr);
    } else if (c == '<') {
      if (p + 1 < end && data[p + 1] == '<') {
        if (++depth > limits::kMaxTokenDictDepth) return false;
        p += 2;
      } else {
        hex_string(data, p, end, nullptr);
      }
    } else if (c == '>' && p + 1 < end && data[p + 1] == '>') {
      p += 2;
      if (--depth == 0) {
        out.type = Token::kDict;
        out.raw.assign(reinterpret_cast<const char*>(data + start), p - start);
        pos = p;
        return true;
      }
    } else {
      ++p;
    }
  }
  return false;
}

bool parse_token_at_depth(const uint8_t* data, size_t& pos, size_t end, Token& out, int depth,
                          size_t& items_left);

// From "["; elements that start no operand (operator words, stray closers) are dropped byte
// by byte.
void read_array(const uint8_t* data, size_t& pos, size_t end, Token& out, int depth,
                size_t& items_left) {
  out.type = Token::kArray;
  size_t p = pos + 1;
  Token element;
  while (true) {
    p = skip_space_and_comments(data, p, end);
    if (p >= end) break;
    if (data[p] == ']') {
      ++p;
      break;
    }
    const size_t before = p;
    element.clear();
    if (parse_token_at_depth(data, p, end, element, depth + 1, items_left)) {
      if (items_left > 0) {
        --items_left;
        out.items.push_back(std::move(element));
      }
      if (p == before) ++p;
    } else {
      p = before + 1;
    }
  }
  pos = p;
}

bool parse_token_at_depth(const uint8_t* data, size_t& pos, size_t end, Token& out, int depth,
                          size_t& items_left) {
  pos = skip_space_and_comments(data, pos, end);
  if (pos >= end) return false;
  const uint8_t c = data[pos];
  if (c == '(') {
    out.type = Token::kString;
    out.bytes.clear();
    literal_string(data, pos, end, &out.bytes);
    return true;
  }
  if (c == '<') {
    if (pos + 1 < end && data[pos + 1] == '<') return read_dictionary(data, pos, end, out);
    out.type = Token::kString;
    out.bytes.clear();
    hex_string(data, pos, end, &out.bytes);
    return true;
  }
  if (c == '/') {
    const size_t name_end = regular_run_end(data, pos + 1, end);
    out.type = Token::kName;
    out.name.assign(reinterpret_cast<const char*>(data + pos + 1), name_end - pos - 1);
    pos = name_end;
    return true;
  }
  if (c == '[') {
    if (depth >= KorExtract::limits::kMaxContentArrayDepth) return false;
    read_array(data, pos, end, out, depth, items_left);
    return true;
  }
  if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
    read_number(data, pos, end, out);
    return true;
  }
  return false;
}

}  // namespace

void Token::clear() {
  type = kNone;
  keyword.clear();
  number = 0;
  bytes.clear();
  name.clear();
  items.clear();
  raw.clear();
}

std::vector<uint8_t> read_literal_string(const uint8_t* data, size_t& pos, size_t end) {
  std::vector<uint8_t> out;
  literal_string(data, pos, end, &out);
  return out;
}

std::vector<uint8_t> read_hex_string(const uint8_t* data, size_t& pos, size_t end) {
  std::vector<uint8_t> out;
  hex_string(data, pos, end, &out);
  return out;
}

bool parse_content_token(const uint8_t* data, size_t& pos, size_t end, Token& out) {
  size_t items_left = limits::kMaxTokenArrayItems;
  return parse_token_at_depth(data, pos, end, out, 0, items_left);
}

size_t next_content_token(const uint8_t* data, size_t pos, size_t end, Token& out) {
  out.clear();
  pos = skip_space_and_comments(data, pos, end);
  if (pos >= end) return end;
  size_t p = pos;
  // A failed read leaves out as it was, cleared above.
  if (parse_content_token(data, p, end, out)) return p;
  if (is_pdf_delimiter(data[pos])) return pos + 1;
  const size_t word_end = regular_run_end(data, pos, end);
  out.type = Token::kOperator;
  out.keyword.assign(reinterpret_cast<const char*>(data + pos), word_end - pos);
  return word_end;
}

size_t past_reference(const uint8_t* data, size_t pos, size_t end) {
  size_t p = pos;
  Token generation;
  if (!parse_content_token(data, p, end, generation) || generation.type != Token::kNumber) {
    return pos;
  }
  while (p < end && is_rewriter_space(data[p])) ++p;
  if (p < end && data[p] == 'R' &&
      (p + 1 == end || is_rewriter_space(data[p + 1]) || is_pdf_delimiter(data[p + 1]))) {
    return p + 1;
  }
  return pos;
}

}  // namespace korvane
