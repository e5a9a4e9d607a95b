#include "fonts/inline_fonts.h"

#include <utility>

#include "pdf/dict_text.h"
#include "pdf/lexers.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_name.h"

namespace KorExtract {
namespace {

struct CategoryEntries {
  std::map<std::string, int> refs;
  std::map<std::string, std::string> direct;  // name -> direct dictionary text
};

// The dictionary's own entries, nested values passed over whole: references and direct
// dictionaries.
CategoryEntries top_level_entries(const std::string& text) {
  CategoryEntries out;
  const size_t end = text.size();
  size_t pos = 0;
  skip_whitespace_and_comments(text.data(), text.data() + end, pos);
  if (text.compare(pos, 2, "<<") != 0) return out;
  pos += 2;
  while (true) {
    skip_whitespace_and_comments(text.data(), text.data() + end, pos);
    if (pos >= end || text.compare(pos, 2, ">>") == 0) break;
    if (text[pos] != '/') {
      // The generation and "R" of a reference, or a value of no interest.
      const size_t before = pos;
      if (!skip_pdf_value(text, pos, end) || pos == before) ++pos;
      continue;
    }
    std::string name;
    if (!read_name_token(text, pos, end, name)) {
      ++pos;
      continue;
    }
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name_has_escapes(name)) name = decode_pdf_name(name);  // as content names it
    skip_whitespace_and_comments(text.data(), text.data() + end, pos);
    if (text.compare(pos, 2, "<<") == 0) {
      const size_t close = dict_end_at(text, pos);
      if (close == std::string::npos) break;
      if (!name.empty()) out.direct[name] = text.substr(pos, close - pos);
      pos = close;
      continue;
    }
    int num = 0, gen = 0;
    if (!name.empty() && pos < end && kv_parse_obj_ref(text.c_str() + pos, num, gen) && num > 0) {
      out.refs[name] = num;
    }
  }
  return out;
}

}  // namespace

std::map<std::string, int> font_resource_refs(KorPdfDocument& doc, const std::string& fonts) {
  // Dictionaries of references only keep the reading they always had.
  if (fonts.find("<<", 2) == std::string::npos) return parse_resource_refs(fonts);
  CategoryEntries entries = top_level_entries(fonts);
  if (entries.direct.empty()) return parse_resource_refs(fonts);
  for (const auto& [name, dict] : entries.direct) {
    entries.refs[name] = doc.inline_object_id(dict);
  }
  return std::move(entries.refs);
}

}  // namespace KorExtract
