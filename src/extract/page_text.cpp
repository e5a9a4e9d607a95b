// get_text: a finished page as UTF-8 text.
#include "extract/code_point_classes.h"
#include "extract/text_extractor.h"

namespace KorExtract {
namespace {

// Writes c as one to four UTF-8 bytes; line and paragraph separators become a newline, and zero,
// negative or above-U+10FFFF values add nothing.
void append_utf8(std::string& out, int32_t c) {
  if (c == 0x2028 || c == 0x2029) {  // line and paragraph separators
    out.push_back('\n');
  } else if (c < 0x1 || c > 0x10FFFF) {
    return;
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // Two bytes hold 11 bits: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// Reads a page that finish_page or take_finished_page has already put in reading order; the text
// ends without a trailing newline.
std::string KorTextExtractor::get_text(const KorPage& page) const {
  std::string out;
  for (size_t b = 0; b < page.blocks.size(); ++b) {
    const KorBlock& block = page.blocks[b];
    for (size_t l = 0; l < block.lines.size(); ++l) {
      const KorLine& line = block.lines[l];
      for (size_t i = 0; i < line.chars.size(); ++i) {
        const int32_t c = line.chars[i].unicode;
        // The hyphen of a hyphenated line end goes; the word continues on the next line.
        if (line.join_next && i + 1 == line.chars.size() && is_hyphen_like(c)) continue;
        append_utf8(out, c);
      }
      // A joined line runs straight into the next, so the halves of a hyphenated word meet with no
      // break.
      if (l + 1 < block.lines.size() && !line.join_next) out.push_back('\n');
    }
    // A blank line separates blocks, with none after the last.
    if (b + 1 < page.blocks.size()) out += "\n\n";
  }
  return out;
}

}  // namespace KorExtract
