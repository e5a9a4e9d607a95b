#include "pdf/lexers.h"

#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

namespace {

// White space of the given set and comments within [pos, len) of s.
template <class IsSpace>
void skip_space_and_comments(const char* s, size_t len, size_t& pos, IsSpace is_space) {
  while (pos < len) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (is_space(c)) {
      ++pos;
    } else if (c == '%') {
      while (pos < len && s[pos] != '\r' && s[pos] != '\n') ++pos;
    } else {
      return;
    }
  }
}

// The next token of the value reader at pos, within the first end bytes of s.
PdfToken token_at(const std::string& s, size_t& pos, size_t end) {
  if (end > s.size()) end = s.size();
  PdfLexer lex(std::string_view(s.data(), end), pos < end ? pos : end);
  const PdfToken tok = lex.next();
  pos = tok.kind == PdfTokenKind::kEnd ? end : tok.begin;
  return tok;
}

}  // namespace

void skip_whitespace_and_comments(const char* begin, const char* end, size_t& pos) {
  const size_t len = end > begin ? static_cast<size_t>(end - begin) : 0;
  skip_space_and_comments(begin, len, pos, is_pdf_space);
  if (pos > len) pos = len;
}

bool read_token_at(const std::string& s, size_t& pos, size_t end, std::string& out) {
  const PdfToken tok = token_at(s, pos, end);
  if (tok.kind != PdfTokenKind::kWord) return false;
  out.assign(s, tok.begin, tok.end - tok.begin);
  pos = tok.end;
  return true;
}

bool read_name_token(const std::string& s, size_t& pos, size_t end, std::string& name) {
  const PdfToken tok = token_at(s, pos, end);
  if (tok.kind != PdfTokenKind::kName) return false;
  name.assign(s, tok.begin + 1, tok.end - tok.begin - 1);
  pos = tok.end;
  return !name.empty();
}

std::string read_first_name(const std::string& s) {
  size_t pos = 0;
  std::string name;
  if (read_name_token(s, pos, s.size(), name)) return name;
  return std::string();
}

bool skip_pdf_value(const std::string& s, size_t& pos, size_t end) {
  if (end > s.size()) end = s.size();
  PdfLexer lex(std::string_view(s.data(), end), pos < end ? pos : end);
  const PdfToken tok = lex.next();
  if (tok.kind == PdfTokenKind::kEnd) {
    pos = end;
    return false;
  }
  const PdfValue value = lex.value_from(tok);
  pos = value.found() ? value.end : tok.begin;
  if (!value.found() || !value.closed) return false;
  // A name is a value only with at least one byte after its slash.
  return value.kind != PdfValueKind::kName || value.end - value.begin > 1;
}

namespace {
// A byte that is not a hexadecimal digit counts as 0.
int hex_value(uint8_t c) {
  const int v = hex_digit_value(c);
  return v < 0 ? 0 : v;
}
}  // namespace

std::vector<uint8_t> parse_hex_string_at(const std::vector<uint8_t>& data, size_t& pos) {
  std::vector<uint8_t> out;
  if (pos >= data.size() || data[pos] != '<') return out;
  if (pos + 1 == data.size()) {
    ++pos;
    return out;
  }
  if (data[pos + 1] == '<') return out;
  ++pos;
  std::vector<uint8_t> digits;
  while (pos < data.size()) {
    const uint8_t c = data[pos++];
    if (c == '>') break;
    if (is_pdf_space(c)) continue;
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) digits.push_back('0');
  out.reserve(digits.size() / 2);
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(hex_value(digits[i]) * 16 + hex_value(digits[i + 1])));
  }
  return out;
}

std::vector<uint8_t> parse_literal_string(const std::vector<uint8_t>& data, size_t& pos) {
  std::vector<uint8_t> out;
  parse_literal_string_into(data, pos, out);
  return out;
}

void parse_literal_string_into(const std::vector<uint8_t>& data, size_t& pos,
                               std::vector<uint8_t>& out) {
  out.clear();
  if (pos >= data.size() || data[pos] != '(') return;
  ++pos;
  int depth = 1;
  while (pos < data.size()) {
    const uint8_t c = data[pos++];
    if (c == '(') {
      ++depth;
      out.push_back(c);
    } else if (c == ')') {
      if (depth == 1) return;
      --depth;
      out.push_back(c);
    } else if (c == '\\') {
      if (pos >= data.size()) {
        out.push_back('\\');
        break;
      }
      const uint8_t e = data[pos++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back(0x08); break;
        case 'f': out.push_back(0x0C); break;
        case '\r':
          if (pos < data.size() && data[pos] == '\n') ++pos;
          break;
        case '\n':
          break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            for (int k = 0; k < 2 && pos < data.size() && data[pos] >= '0' && data[pos] <= '7'; ++k) {
              value = value * 8 + (data[pos++] - '0');
            }
            out.push_back(static_cast<uint8_t>(value & 0xFF));
          } else {
            out.push_back(e);  // "(", ")", backslash and unknown escapes stand for themselves
          }
      }
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace KorExtract
