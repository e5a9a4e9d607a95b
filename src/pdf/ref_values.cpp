#include "pdf/ref_values.h"

#include <climits>

#include "pdf/byte_classes.h"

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

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Past the digits from i.
size_t digits_end(std::string_view s, size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

size_t spaces_end(std::string_view s, size_t i) {
  while (i < s.size() && is_text_space(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

void for_each_reference(std::string_view text, const std::function<void(int)>& visit) {
  const size_t n = text.size();
  bool strings_on = true;
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '<' && i + 1 < n && text[i + 1] == '<') {
      i += 2;  // a dictionary opens
      continue;
    }
    if (strings_on && (c == '(' || c == '<')) {
      const size_t end = string_end_at(text, i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
      strings_on = false;
    } else if (c == '%') {
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
      continue;
    } else if (c == '/') {
      ++i;
      while (i < n && !is_name_terminator(static_cast<unsigned char>(text[i]))) ++i;
      continue;
    } else if (is_digit(c) &&
               (i == 0 || is_token_delimiter(static_cast<unsigned char>(text[i - 1])))) {
      const size_t num_end = digits_end(text, i);
      const size_t gen_start = spaces_end(text, num_end);
      const size_t gen_end = digits_end(text, gen_start);
      const size_t r = spaces_end(text, gen_end);
      if (num_end < n && gen_start > num_end && gen_end > gen_start && r > gen_end && r < n &&
          text[r] == 'R' && (r + 1 == n || is_token_delimiter(static_cast<unsigned char>(text[r + 1])))) {
        long long num = 0;
        for (size_t k = i; k < num_end && num <= INT_MAX; ++k) num = num * 10 + (text[k] - '0');
        if (num > 0 && num <= INT_MAX) visit(static_cast<int>(num));
        i = r + 1;
        continue;
      }
      i = num_end;
      continue;
    }
    ++i;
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
