#include "fonts/dict_entries.h"

#include "pdf/dict_text.h"
#include "pdf/lexers.h"

namespace KorExtract {

namespace {

bool at_dict_close(const std::string& s, size_t pos) {
  return pos + 1 < s.size() && s[pos] == '>' && s[pos + 1] == '>';
}

}  // namespace

std::map<std::string, std::string> parse_dict_entries(const std::string& text) {
  std::map<std::string, std::string> entries;
  size_t pos = text.find("<<");
  if (pos == std::string::npos) return entries;
  pos += 2;
  const size_t end = text.size();
  for (;;) {
    skip_text_space_and_comments(text, pos, end);
    if (pos >= end || at_dict_close(text, pos)) break;
    std::string key;
    if (!read_name_token(text, pos, end, key)) {
      if (!skip_pdf_value(text, pos, end)) break;
      continue;
    }
    skip_text_space_and_comments(text, pos, end);
    if (at_dict_close(text, pos)) {
      entries[key].clear();
      break;
    }
    const size_t start = pos;
    if (!skip_pdf_value(text, pos, end)) break;
    entries[key] = trim_whitespace(text.substr(start, pos - start));
  }
  return entries;
}

std::vector<std::string> tokenize_array_text(const std::string& text) {
  std::vector<std::string> items;
  size_t pos = 0;
  const size_t end = text.size();
  skip_text_space_and_comments(text, pos, end);
  if (pos >= end || text[pos] != '[') return items;
  ++pos;
  for (;;) {
    skip_text_space_and_comments(text, pos, end);
    if (pos >= end || text[pos] == ']') break;
    const size_t start = pos;
    if (!skip_pdf_value(text, pos, end)) break;
    items.push_back(trim_whitespace(text.substr(start, pos - start)));
  }
  return items;
}

std::vector<float> get_float_array(const std::map<std::string, std::string>& entries,
                                   const std::string& key) {
  std::vector<float> values;
  const auto it = entries.find(key);
  if (it == entries.end() || it->second.empty() || it->second[0] != '[') return values;
  for (const std::string& item : tokenize_array_text(it->second)) {
    float v = 0;
    if (parse_float_strict(item, v)) values.push_back(v);
  }
  return values;
}

}  // namespace KorExtract
