#include "redact/dict_text_entries.h"

#include <cstdint>

namespace korvane {

void for_each_dict_text_entry(const std::string& dict,
                              const std::function<void(DictTextEntry&)>& visit) {
  if (dict.size() < 4 || dict.compare(0, 2, "<<") != 0) return;
  const auto* data = reinterpret_cast<const uint8_t*>(dict.data());
  const size_t end = dict.size() - 2;  // before the closing ">>"
  size_t pos = 2;
  Token key, value;
  while (pos < end) {
    key.clear();
    if (!parse_content_token(data, pos, end, key)) {
      ++pos;  // a byte that starts no value: step over it
      continue;
    }
    if (key.type != Token::kName) continue;
    value.clear();
    size_t value_end = pos;
    const bool has_value = parse_content_token(data, value_end, end, value);
    bool reference = false;
    if (!has_value) {
      value_end = pos;
    } else if (value.type == Token::kNumber) {
      const size_t after = past_reference(data, value_end, end);
      reference = after != value_end;
      value_end = after;
    }
    DictTextEntry entry{key, has_value ? &value : nullptr, pos - key.name.size() - 1, value_end,
                        reference};
    visit(entry);
    pos = value_end;
  }
}

}  // namespace korvane
