#include "pdf/ref_values.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/number_readers.h"

namespace KorExtract {

void parse_ref_array_text(const std::string& text, std::vector<int>& ids) {
  const size_t open = text.find('[');
  if (open == std::string::npos) return;
  const size_t close = text.find(']', open + 1);
  if (close == std::string::npos || close == open + 1) return;
  const char* inner = text.data() + open + 1;
  const char* inner_end = text.data() + close;
  const size_t inner_size = close - open - 1;
  size_t pos = 0;
  while (pos < inner_size) {
    int first = 0, second = 0, consumed = 0;
    char type = 0;
    if (!kv_parse_xref_line_3_bounded(inner + pos, inner_end, first, second, type, consumed)) {
      break;
    }
    if (consumed <= 0) break;
    if (type == 'R' && first > 0) ids.push_back(first);
    pos += static_cast<size_t>(consumed);
  }
}

std::vector<int> KorPdfDocument::parse_ref_array_after_key(const std::string& dict,
                                                           const std::string& key) {
  std::vector<int> ids;
  const size_t pos = value_after_key(dict, key);
  if (pos != std::string::npos && dict[pos] == '[') {
    parse_ref_array_text(dict.substr(pos), ids);
    return ids;
  }
  const int id = parse_ref_id_after_key(dict, key);
  if (id <= 0) return ids;
  const KorPdfObject obj = read_obj(id);
  if (!obj.body.empty()) {
    parse_ref_array_text(obj.body, ids);
    if (!ids.empty()) return ids;
  }
  if (!obj.dict.empty()) {
    parse_ref_array_text(obj.dict, ids);
    if (!ids.empty()) return ids;
  }
  ids.push_back(id);
  return ids;
}

bool get_array_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out) {
  const size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos) return false;
  if (dict[pos] == '[') return extract_array_at(dict, pos, out);
  int num = 0, gen = 0;
  if (!kv_parse_obj_ref(dict.c_str() + pos, num, gen) || num <= 0) return false;
  const KorPdfObject obj = doc.read_obj(num);
  const std::string& text = obj.body.empty() ? obj.dict : obj.body;
  const size_t open = text.find('[');
  if (open == std::string::npos) return false;
  return extract_array_at(text, open, out);
}

bool get_value_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out) {
  return get_array_text_after_key(doc, dict, key, out);
}

}  // namespace KorExtract
