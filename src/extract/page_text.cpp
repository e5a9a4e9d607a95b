// get_text: a finished page as UTF-8 text.
#include "extract/code_point_classes.h"
#include "extract/text_extractor.h"
#include "extract/utf8_text.h"

namespace KorExtract {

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
        append_codepoint_utf8(out, c);
      }
      if (l + 1 < block.lines.size() && !line.join_next) out.push_back('\n');
    }
    if (b + 1 < page.blocks.size()) out += "\n\n";
  }
  return out;
}

}  // namespace KorExtract
