#include "fonts/font_differences.h"

#include "cmap/glyph_names.h"
#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"

namespace KorExtract {
namespace {

// Codes are counted up once per name, and a text holds fewer names than this: clamping a
// number here keeps the count from overflowing without changing which names land in 0..255.
constexpr long long kCodeClamp = 1LL << 62;

// Byte sets that do not follow the process locale (std::isspace would).
bool is_space(char c) { return is_text_space(static_cast<unsigned char>(c)); }

bool ends_name(char c) {
  return is_space(c) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void parse_differences(const std::string& text, std::map<int, int>& values,
                       std::map<int, std::string>* names) {
  const size_t key = find_dict_key(text, "/Differences");
  if (key == std::string::npos) return;
  size_t pos = text.find('[', key);
  if (pos == std::string::npos) return;
  ++pos;
  long long code = -1;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_space(c)) {
      ++pos;
    } else if (c == ']') {
      return;
    } else if (c == '/') {
      const size_t start = ++pos;
      while (pos < text.size() && !ends_name(text[pos])) ++pos;
      const std::string name = text.substr(start, pos - start);
      if (code >= 0 && code <= 255) {
        const int at = static_cast<int>(code);
        if (names != nullptr) (*names)[at] = name;
        const int u = glyph_name_to_unicode(name);
        if (u > 0) values[at] = u;
      }
      ++code;
    } else if (is_digit(c) || c == '+' || c == '-') {
      const bool negative = c == '-';
      if (!is_digit(c)) ++pos;
      long long value = 0;
      while (pos < text.size() && is_digit(text[pos])) {
        value = value < kCodeClamp / 10 ? value * 10 + (text[pos] - '0') : kCodeClamp;
        ++pos;
      }
      code = negative ? -value : value;
    } else {
      ++pos;
    }
  }
}

}  // namespace KorExtract
