/*
 * Cuts CMap text into tokens and reads their values. tokenize_cmap makes hex, literal, bracket,
 * dictionary-marker and ordinary tokens, and the readers turn one token into bytes, a single code,
 * UTF-16BE code points or a decimal number. The code and text readers go through cmap_token_bytes,
 * whose length limit also refuses literal tokens that the tokeniser cut off at its cap.
 */
#include "cmap/cmap_tokens.h"

#include <climits>

#include "pdf/number_readers.h"

namespace KorExtract {
namespace {

// Delimiters that end an ordinary token. Parentheses count only in literal mode, so the codespace
// reader keeps them inside tokens.
bool ends_ordinary_token(uint8_t c, bool literal_strings) {
  if (is_text_space(c)) return true;
  switch (c) {
    case '%': case '<': case '>': case '[': case ']':
      return true;
    case '(': case ')':
      return literal_strings;
    default:
      return false;
  }
}

// The caller has checked that the token starts with "(" and ends with ")". Only the bytes between
// them are decoded, and they are appended after whatever out already held.
bool literal_token_bytes(const std::string& token, std::vector<uint8_t>& out) {
  const size_t close = token.size() - 1;  // index of the closing ")"
  for (size_t i = 1; i < close; ++i) {
    uint8_t c = static_cast<uint8_t>(token[i]);
    if (c != '\\' || i + 1 >= close) {
      out.push_back(c);  // also a backslash right before the closing parenthesis
      continue;
    }
    uint8_t n = static_cast<uint8_t>(token[++i]);
    switch (n) {
      case 'b': out.push_back(8); break;
      case 'f': out.push_back(12); break;
      case 'n': out.push_back(10); break;
      case 'r': out.push_back(13); break;
      case 't': out.push_back(9); break;
      default:
        // Octal escapes take at most three digits and keep the low eight bits: "(\0777)" gives
        // 0x3F, then '7'.
        if (n >= '0' && n <= '7') {
          unsigned v = n - '0';
          for (int k = 0; k < 2 && i + 1 < close && token[i + 1] >= '0' && token[i + 1] <= '7'; ++k)
            v = v * 8 + static_cast<unsigned>(token[++i] - '0');
          out.push_back(static_cast<uint8_t>(v & 0xFF));
        } else {
          out.push_back(n);
        }
    }
  }
  return !out.empty();
}

}  // namespace

std::vector<std::string> tokenize_cmap(const std::vector<uint8_t>& data, bool literal_strings) {
  std::vector<std::string> tokens;
  const size_t n = data.size();
  const char* bytes = reinterpret_cast<const char*>(data.data());
  size_t i = 0;
  while (i < n) {
    uint8_t c = data[i];
    if (is_text_space(c)) {
      ++i;
    } else if (c == '<' && i + 1 < n && data[i + 1] == '<') {
      tokens.emplace_back("<<");
      i += 2;
    } else if (c == '>' && i + 1 < n && data[i + 1] == '>') {
      tokens.emplace_back(">>");
      i += 2;
    } else if (c == '<') {
      size_t close = i + 1;
      while (close < n && data[close] != '>') ++close;
      // An unterminated hex string ends tokenising, and everything from its "<" on is dropped.
      if (close >= n) break;
      tokens.emplace_back(bytes + i, close + 1 - i);
      i = close + 1;
    } else if (c == '>') {
      // A lone ">" is skipped and makes no token.
      ++i;
    } else if (c == '[' || c == ']') {
      tokens.emplace_back(1, static_cast<char>(c));
      ++i;
    } else if (c == '%') {
      size_t eol = i + 1;
      while (eol < n && data[eol] != '\n' && data[eol] != '\r') ++eol;
      if (eol >= n) break;
      i = eol;
    } else if (literal_strings && c == '(') {
      // Over-long strings stop growing here; the rest is read as ordinary text.
      size_t j = i + 1;
      int depth = 1;
      // The cap is checked before each step, and an escape steps two bytes. A capped token can
      // therefore be up to two bytes longer than kCMapMaxStringToken, and cmap_token_bytes then
      // refuses it.
      while (j < n && depth > 0 && j - i <= kCMapMaxStringToken) {
        uint8_t b = data[j];
        if (b == '\\') {
          // A backslash skips the next byte, so escaped parentheses do not change the depth.
          j += (j + 1 < n) ? 2 : 1;
          continue;
        }
        if (b == '(') ++depth;
        if (b == ')') --depth;
        ++j;
      }
      // A closed string keeps both of its parentheses. An unclosed one runs to the end of the data
      // or to the cap.
      tokens.emplace_back(bytes + i, j - i);
      i = j;
    } else if (literal_strings && c == ')') {
      ++i;
    } else {
      size_t j = i + 1;
      while (j < n && !ends_ordinary_token(data[j], literal_strings)) ++j;
      tokens.emplace_back(bytes + i, j - i);
      i = j;
    }
  }
  return tokens;
}

bool is_cmap_hex_string_token(const std::string& token) {
  return token.size() >= 2 && token.front() == '<' && token.back() == '>' && token != "<<" &&
         token != ">>";
}

bool is_cmap_literal_string_token(const std::string& token) {
  return !token.empty() && token.front() == '(';
}

bool read_cmap_hex_token(const std::string& token, std::vector<uint8_t>& out) {
  if (!is_cmap_hex_string_token(token)) return false;
  std::vector<uint8_t> bytes;
  int pending = -1;
  // Digits are read between the brackets and white space is ignored: "<4 1 4>" gives 0x41 0x40.
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(token[i]);
    if (is_text_space(c)) continue;
    int v = hex_digit_value(c);
    if (v < 0) return false;
    if (pending < 0) {
      pending = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(pending << 4 | v));
      pending = -1;
    }
  }
  if (pending >= 0) bytes.push_back(static_cast<uint8_t>(pending << 4));  // odd count: pad with 0
  // An empty "<>" fails. Out is changed only on success, because the bytes are gathered locally
  // first.
  if (bytes.empty()) return false;
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

bool cmap_token_bytes(const std::string& token, std::vector<uint8_t>& out) {
  if (token.size() < 2 || token.size() > kCMapMaxStringToken) return false;
  if (is_cmap_hex_string_token(token)) return read_cmap_hex_token(token, out);
  if (token.front() == '(' && token.back() == ')') return literal_token_bytes(token, out);
  return false;
}

bool cmap_hex_code(const std::string& token, int& code) {
  // Only hex strings give codes; literal strings are refused here.
  if (token.empty() || token.front() != '<' || token.back() != '>') return false;
  std::vector<uint8_t> bytes;
  if (!cmap_token_bytes(token, bytes)) return false;
  uint64_t value = 0;
  for (uint8_t b : bytes) {
    // Leading zero bytes do not count against the limit: <0000000041> gives 0x41, while
    // <0100000000> fails.
    value = value << 8 | b;
    if (value > 0xFFFFFFFFu) return false;  // checked every byte, so value never exceeds 40 bits
  }
  // Four-byte codes above 0x7FFFFFFF (UTF-8-like encodings) keep their bits: the shown
  // string's code is made the same way.
  code = static_cast<int>(static_cast<uint32_t>(value));
  return true;
}

bool utf16be_to_codepoints(const std::string& token, std::vector<int>& out) {
  std::vector<uint8_t> bytes;
  if (!cmap_token_bytes(token, bytes)) return false;
  // A one-byte string is taken as that byte's code point, not as half of a UTF-16 unit.
  if (bytes.size() == 1) {
    out.push_back(bytes[0]);
    return true;
  }
  // Other odd lengths get a zero high byte in front, so <414243> reads as the units 0x0041 and
  // 0x4243.
  if (bytes.size() % 2 == 1) bytes.insert(bytes.begin(), 0);
  const size_t units = bytes.size() / 2;
  for (size_t u = 0; u < units; ++u) {
    int unit = bytes[2 * u] << 8 | bytes[2 * u + 1];
    // A high surrogate needs a low one right after it: D83D DE00 gives 0x10000 + (0x3D << 10 |
    // 0x200) = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (u + 1 >= units) return false;
      int low = bytes[2 * u + 2] << 8 | bytes[2 * u + 3];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      out.push_back(0x10000 + ((unit - 0xD800) << 10 | (low - 0xDC00)));
      ++u;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A low surrogate with no high one before it fails the whole string.
      return false;
    } else if (unit == 0) {
      // A zero unit is kept only when it is the whole string, as in <0000>; inside longer text it
      // fails.
      if (units != 1) return false;
      out.push_back(0);
    } else {
      out.push_back(unit);
    }
  }
  return true;
}

bool cmap_decimal_token(const std::string& token, int& value) {
  if (token.empty()) return false;
  const char* s = token.c_str();
  char* end = nullptr;
  long v = kv_strtol(s, &end, 10);
  // Fails when nothing was read or when characters are left over after the number.
  if (end == s || end != s + token.size()) return false;
  // long may be wider than int, so the value is range-checked before narrowing.
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace KorExtract
