/*
 * Counts saved graphics states by walking the content's tokens. Operands are consumed whole, and
 * among operator keywords only q, Q and BI act.
 */
#include "insert_text/graphics_state_depth.h"

#include <string_view>

#include "extract/content_lexer.h"
#include "pdf/lexers.h"

namespace Korvane {

size_t open_graphics_states(const std::vector<uint8_t>& content) {
  const char* begin = reinterpret_cast<const char*>(content.data());
  const char* end = begin + content.size();
  size_t depth = 0;
  size_t pos = 0;
  KorExtract::ContentOperand operand;
  std::string_view keyword;
  while (true) {
    KorExtract::skip_whitespace_and_comments(begin, end, pos);
    if (pos >= content.size()) break;
    if (KorExtract::read_operand(content, pos, operand)) continue;
    // Reading an operand can stop at the end of the content, leaving no keyword to read.
    if (pos >= content.size()) break;
    if (!KorExtract::read_operator_keyword(content, pos, keyword)) continue;
    if (keyword == "q") {
      ++depth;
    } else if (keyword == "Q") {
      // Example: q Q Q q leaves depth 1, because the second Q finds nothing saved.
      if (depth > 0) --depth;
    } else if (keyword == "BI") {
      KorExtract::skip_inline_image(content, pos);
    }
  }
  return depth;
}

}  // namespace Korvane
