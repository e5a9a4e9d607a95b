#include "fonts/cid_widths.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "fonts/font_limits.h"
#include "pdf/number_readers.h"

namespace KorExtract {
namespace {

// '[' and ']' alone; a number is an optional sign and a run of digits and dots. Everything
// else separates tokens.
std::vector<std::string> width_tokens(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[' || c == ']') {
      tokens.emplace_back(1, c);
      ++i;
      continue;
    }
    const bool sign = c == '+' || c == '-';
    const bool digit = (c >= '0' && c <= '9') || c == '.';
    if (!sign && !digit) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.')) ++j;
    tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  return tokens;
}

long token_long(const std::string& t) {
  char* end = nullptr;
  return kv_strtol(t.c_str(), &end, 10);
}

float token_width(const std::string& t) {
  char* end = nullptr;
  return saturating_float(kv_strtod(t.c_str(), &end) / 1000.0);
}

}  // namespace

void parse_cid_widths(const std::string& w_array_text, FontWidthMap& widths) {
  const std::vector<std::string> tokens = width_tokens(w_array_text);
  size_t budget = kMaxCidWidthStores;
  // Negative CIDs would land on the reserved keys -1 and -2.
  auto store = [&](long code, float w) {
    if (code < 0 || code > kMaxCidWidthCode) return;
    widths[static_cast<int>(code)] = w;
    --budget;
  };
  size_t i = 0;
  while (i < tokens.size() && budget > 0) {
    if (tokens[i] == "[" || tokens[i] == "]") {
      ++i;
      continue;
    }
    long c = token_long(tokens[i]);
    if (i + 1 >= tokens.size()) break;
    if (tokens[i + 1] == "[") {
      i += 2;
      while (i < tokens.size() && tokens[i] != "]" && budget > 0) {
        if (tokens[i] != "[") {
          store(c, token_width(tokens[i]));
          if (c < kMaxCidWidthCode + 1) ++c;  // no overflow however long the list
        }
        ++i;
      }
      ++i;  // the closing "]"
      continue;
    }
    if (i + 2 >= tokens.size()) break;
    const long c2 = token_long(tokens[i + 1]);
    const float w = token_width(tokens[i + 2]);
    // Only the part of the range inside the CID space is walked.
    const long lo = std::max(std::min(c, c2), 0L);
    const long hi = std::min(std::max(c, c2), kMaxCidWidthCode);
    for (long code = lo; code <= hi && budget > 0; ++code) store(code, w);
    i += 3;
  }
}

}  // namespace KorExtract
