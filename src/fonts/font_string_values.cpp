/*
 * Reads name and string values out of dictionary text. find_dict_entry locates the key's value
 * token. A name is returned as its text, and a literal or hex string is parsed into its bytes.
 * get_cid_collection_name joins a CIDSystemInfo's trimmed registry and ordering.
 */
#include "fonts/font_string_values.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/lexers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

std::string get_string_value_after_key(const std::string& dict, const std::string& key) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  if (!entry) return {};
  const PdfValue& value = entry->value;
  if (value.kind == PdfValueKind::kName) {
    // Drops the name's leading slash: a token "/Identity" gives "Identity".
    return dict.substr(value.begin + 1, value.end - value.begin - 1);
  }
  if (value.kind != PdfValueKind::kString && value.kind != PdfValueKind::kHexString) return {};
  // The value token with its delimiters, so both string parsers start at offset 0.
  const std::vector<uint8_t> bytes(dict.begin() + static_cast<std::ptrdiff_t>(value.begin),
                                   dict.begin() + static_cast<std::ptrdiff_t>(value.end));
  size_t at = 0;
  const std::vector<uint8_t> text = value.kind == PdfValueKind::kString
                                        ? parse_literal_string(bytes, at)
                                        : parse_hex_string_at(bytes, at);
  return std::string(text.begin(), text.end());
}

std::string get_cid_collection_name(const std::string& cid_system_info) {
  if (cid_system_info.empty()) return {};
  const std::string registry = trim_whitespace(get_string_value_after_key(cid_system_info, "/Registry"));
  const std::string ordering = trim_whitespace(get_string_value_after_key(cid_system_info, "/Ordering"));
  if (registry.empty() || ordering.empty()) return {};
  // Registry "(Reg)" and Ordering "(Ord)" give "Reg-Ord".
  return registry + "-" + ordering;
}

}  // namespace KorExtract
