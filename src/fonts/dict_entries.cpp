/*
 * Splits dictionary and array text into raw entry texts with the PDF value readers. Dictionaries
 * go through first_dict and for_each_dict_entry, arrays through read_pdf_value and
 * for_each_array_item, and get_float_array builds on the array splitter.
 */
#include "fonts/dict_entries.h"

#include "pdf/dict_text.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

std::map<std::string, std::string> parse_dict_entries(const std::string& text) {
  std::map<std::string, std::string> entries;
  const PdfValue dict = first_dict(text);
  // No dictionary found gives an empty map.
  if (dict.kind != PdfValueKind::kDict) return entries;
  for_each_dict_entry(text, dict, [&](const PdfDictEntry& entry) {
    std::string& value = entries[decode_pdf_name(entry.raw_key(text))];
    // Clearing first means a repeated key takes the later value, and a key without a value ends as
    // empty text.
    value.clear();
    if (entry.value.found()) value.assign(entry.value.text_in(text));
    return true;
  });
  return entries;
}

std::vector<std::string> tokenize_array_text(const std::string& text) {
  std::vector<std::string> items;
  for_each_array_item(text, read_pdf_value(text, 0), [&](const PdfValue& item) {
    items.emplace_back(item.text_in(text));
    return true;
  });
  return items;
}

std::vector<float> get_float_array(const std::map<std::string, std::string>& entries,
                                   const std::string& key) {
  std::vector<float> values;
  const auto it = entries.find(key);
  // Only an array written in place counts; a reference, a missing key or empty text gives no
  // values.
  if (it == entries.end() || it->second.empty() || it->second[0] != '[') return values;
  for (const std::string& item : tokenize_array_text(it->second)) {
    float v = 0;
    if (parse_float_strict(item, v)) values.push_back(v);
  }
  return values;
}

}  // namespace KorExtract
