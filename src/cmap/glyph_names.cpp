/*
 * Maps glyph names to Unicode code points. glyph_name_to_unicode strips suffixes and extra
 * ligature parts, then tries the Adobe Glyph List before the naming conventions.
 * glyph_name_to_code_points splits ligature names and runs each part through
 * glyph_name_to_unicode. The number readers signal failure with 0 or -1, so callers test a single
 * value.
 */
#include "cmap/glyph_names.h"

#include <algorithm>
#include <charconv>

#include "data/adobe_glyph_list.h"
#include "pdf/number_readers.h"

namespace KorExtract {
namespace {

bool all_decimal(const std::string& s, size_t from) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Unlike all_decimal, an empty suffix passes here; callers check the name's length first.
bool all_hex(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (hex_digit_value(static_cast<unsigned char>(s[i])) < 0) return false;
  }
  return true;
}

// Digits only (checked by the caller); 0 when the number does not fit an int.
int decimal_value(const std::string& s, size_t from) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(s.data() + from, s.data() + s.size(), value);
  // Overflow, as in "a99999999999", gives 0 rather than a wrapped value.
  if (ec != std::errc() || ptr != s.data() + s.size()) return 0;
  return value;
}

}  // namespace

int parse_hex_digits(const char* s, size_t n) {
  if (n == 0 || n > 6) return 0;
  int value = 0;
  for (size_t i = 0; i < n; ++i) {
    const int digit = hex_digit_value(static_cast<unsigned char>(s[i]));
    if (digit < 0) return 0;
    value = value * 16 + digit;  // six digits at most: below 2^24
  }
  return value;
}

const std::unordered_map<std::string, int>& get_adobe_glyph_map() {
  // Built once through C++ thread-safe static initialisation. A name listed twice keeps its first
  // code point, since emplace does not overwrite.
  static const std::unordered_map<std::string, int> map = [] {
    std::unordered_map<std::string, int> m;
    m.reserve(kAdobeGlyphListSize);
    for (const AdobeGlyphEntry& e : kAdobeGlyphList) m.emplace(e.name, e.code_point);
    return m;
  }();
  return map;
}

int glyph_name_to_unicode(std::string name) {
  if (name.empty()) return 0;
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);

  if (name == "f_i" || name == "fi") return 0xFB01;
  if (name == "f_l" || name == "fl") return 0xFB02;
  if (name == "f_f_i" || name == "ffi") return 0xFB03;
  if (name == "f_f_l" || name == "ffl") return 0xFB04;

  // Other ligatures are read by their first component; names starting with "f" are left whole.
  const size_t underscore = name.find('_');
  // So "T_h" is looked up as "T", while "f_k" is looked up whole.
  if (underscore != std::string::npos && name[0] != 'f') name.resize(underscore);

  const auto& list = get_adobe_glyph_map();
  auto it = list.find(name);
  if (it != list.end()) return it->second;

  const size_t len = name.size();
  // Only the four digits after "uni" are read, so "uni00410042" gives 0x41. A failed read falls
  // through to the next rule, where 'n' is not a hex digit, so the name gives 0.
  if (len > 6 && name.compare(0, 3, "uni") == 0) {
    const int value = parse_hex_digits(name.data() + 3, 4);
    if (value > 0) return value;
  }
  // Needs four to six hex digits: "u1F600" gives 0x1F600, and seven or more give 0 from
  // parse_hex_digits.
  if (len > 4 && name[0] == 'u') {
    if (!all_hex(name, 1)) return 0;
    return parse_hex_digits(name.data() + 1, len - 1);
  }
  if (len >= 2 && name[0] == 'a' && all_decimal(name, 1)) return decimal_value(name, 1);
  if (len >= 2 && name[0] == 'g' && all_decimal(name, 1)) return decimal_value(name, 1);
  if (all_decimal(name, 0)) return decimal_value(name, 0);
  return 0;
}

std::vector<int> glyph_name_to_code_points(std::string name) {
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  std::vector<int> out;
  if (name.find('_') == std::string::npos) {
    const int u = glyph_name_to_unicode(name);
    if (u > 0) out.push_back(u);
    return out;
  }
  // Underscore names never reach the single-name path, so "f_i" is split into "f" and "i" here
  // instead of becoming U+FB01.
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('_', start), name.size());
    const std::string part = name.substr(start, end - start);
    const int u = part.empty() ? 0 : glyph_name_to_unicode(part);
    // An empty part (from a leading, trailing or doubled underscore) or any unreadable part
    // empties the whole result.
    if (u <= 0) return {};
    out.push_back(u);
    start = end + 1;
  }
  return out;
}

int glyph_index_name_value(const std::string& name) {
  // At most six digits, so decimal_value cannot overflow here.
  if (name.size() < 2 || name.size() > 7 || name[0] != 'g' || !all_decimal(name, 1)) return -1;
  return decimal_value(name, 1);
}

int hex_byte_name_value(const std::string& name) {
  if (name.size() != 3 || name[0] != 'G') return -1;
  const int hi = hex_digit_value(static_cast<unsigned char>(name[1]));
  const int lo = hex_digit_value(static_cast<unsigned char>(name[2]));
  if (hi < 0 || lo < 0) return -1;
  // Example: "G41" gives 0x41, which is 65.
  return hi * 16 + lo;
}

}  // namespace KorExtract
