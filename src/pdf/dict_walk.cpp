/*
 * Walks the entries of the dictionary at the start of some text, key then value, to find where one
 * of its own keys begins.
 */
#include "pdf/dict_walk.h"

#include "pdf/lexers.h"

namespace KorExtract {

size_t find_top_level_key(const std::string& text, std::string_view key, bool& walked) {
  // Stays false on every early return where the text could not be read.
  walked = false;
  const size_t end = text.size();
  size_t pos = 0;
  skip_whitespace_and_comments(text.data(), text.data() + end, pos);
  if (text.compare(pos, 2, "<<") != 0) return std::string::npos;
  pos += 2;
  while (true) {
    skip_whitespace_and_comments(text.data(), text.data() + end, pos);
    if (pos >= end) return std::string::npos;
    if (text.compare(pos, 2, ">>") == 0) {
      walked = true;
      return std::string::npos;
    }
    const size_t key_pos = pos;
    std::string name;
    if (!read_name_token(text, pos, end, name)) return std::string::npos;
    // The name is compared without its slash, so "/Type" (5 bytes) matches the name "Type" (4
    // bytes).
    if (key.size() == name.size() + 1 && key.substr(1) == name) {
      walked = true;
      return key_pos;
    }
    // Skipping the whole value keeps keys inside nested dictionaries from matching.
    if (!skip_pdf_value(text, pos, end)) return std::string::npos;
  }
}

}  // namespace KorExtract
