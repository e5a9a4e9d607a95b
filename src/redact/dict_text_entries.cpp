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

DictTextValue dict_text_value(const std::string& dict, const std::string& key) {
  DictTextValue out;
  for_each_dict_text_entry(dict, [&](DictTextEntry& entry) {
    if (out.found || entry.key.name != key || entry.value == nullptr) return;
    out.found = true;
    if (entry.reference) {
      const double n = entry.value->number;
      if (n >= 1 && n <= 2147483647.0) out.ref = static_cast<int>(n);
    } else if (entry.value->type == Token::kDict) {
      out.text = entry.value->raw;
    } else {
      const size_t start = entry.key_start + 1 + entry.key.name.size();
      out.text = dict.substr(start, entry.value_end - start);
    }
  });
  return out;
}

bool is_replacement_text_key(const std::string& key) {
  return key == "ActualText" || key == "Alt" || key == "E";
}

bool may_hold_replacement_text(const std::string& raw) {
  return raw.find("/ActualText") != std::string::npos || raw.find("/Alt") != std::string::npos ||
         raw.find("/E") != std::string::npos;
}

std::string without_replacement_text(const std::string& raw) {
  std::string out;
  size_t copied = 0;  // raw before this is in out
  for_each_dict_text_entry(raw, [&](const DictTextEntry& entry) {
    if (!is_replacement_text_key(entry.key.name)) return;
    out.append(raw, copied, entry.key_start - copied);
    copied = entry.value_end;
  });
  if (copied == 0) return raw;
  out.append(raw, copied, std::string::npos);
  return out;
}

}  // namespace korvane
