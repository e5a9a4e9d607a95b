#include "pdf/ref_values.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/number_readers.h"

namespace KorExtract {

void parse_ref_array_text(const std::string& text, std::vector<int>& ids) {
  const size_t open = text.find('[');
  if (open == std::string::npos) return;
  // The inside up to the first "]", each comment turned into a space: a comment may stand
  // wherever white space may, also between the references of a /Kids array.
  std::string inner;
  size_t i = open + 1;
  for (; i < text.size() && text[i] != ']'; ++i) {
    if (text[i] == '%') {
      while (i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\r') ++i;
      inner += ' ';
    } else {
      inner += text[i];
    }
  }
  if (i >= text.size() || inner.empty()) return;
  const char* begin = inner.data();
  const char* inner_end = begin + inner.size();
  size_t pos = 0;
  while (pos < inner.size()) {
    int first = 0, second = 0, consumed = 0;
    char type = 0;
    if (!kv_parse_xref_line_3_bounded(begin + pos, inner_end, first, second, type, consumed)) {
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
