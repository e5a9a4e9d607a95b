#include "fonts/font_string_values.h"

#include <cstdint>
#include <vector>

#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"
#include "pdf/lexers.h"

namespace KorExtract {
namespace {

// The set does not follow the process locale (std::isspace would).
bool ends_name(char c) { return is_name_terminator(static_cast<unsigned char>(c)); }

}  // namespace

std::string get_string_value_after_key(const std::string& dict, const std::string& key) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos) return {};
  const char c = dict[pos];
  if (c == '/') {
    const size_t start = pos + 1;
    size_t end = start;
    while (end < dict.size() && !ends_name(dict[end])) ++end;
    return dict.substr(start, end - start);
  }
  if (c != '(' && !(c == '<' && (pos + 1 >= dict.size() || dict[pos + 1] != '<'))) return {};
  const std::vector<uint8_t> bytes(dict.begin() + static_cast<std::ptrdiff_t>(pos), dict.end());
  size_t at = 0;
  const std::vector<uint8_t> value =
      c == '(' ? parse_literal_string(bytes, at) : parse_hex_string_at(bytes, at);
  return std::string(value.begin(), value.end());
}

std::string get_cid_collection_name(const std::string& cid_system_info) {
  if (cid_system_info.empty()) return {};
  const std::string registry = trim_whitespace(get_string_value_after_key(cid_system_info, "/Registry"));
  const std::string ordering = trim_whitespace(get_string_value_after_key(cid_system_info, "/Ordering"));
  if (registry.empty() || ordering.empty()) return {};
  return registry + "-" + ordering;
}

}  // namespace KorExtract
