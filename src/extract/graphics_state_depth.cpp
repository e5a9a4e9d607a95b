#include "extract/graphics_state_depth.h"

#include <string_view>

#include "extract/content_lexer.h"
#include "pdf/lexers.h"

namespace KorExtract {

GraphicsStateBalance graphics_state_balance(const std::vector<uint8_t>& content) {
  const char* begin = reinterpret_cast<const char*>(content.data());
  const char* end = begin + content.size();
  GraphicsStateBalance balance;
  size_t pos = 0;
  ContentOperand operand;
  std::string_view keyword;
  while (true) {
    skip_whitespace_and_comments(begin, end, pos);
    if (pos >= content.size()) break;
    if (read_operand(content, pos, operand)) continue;
    if (pos >= content.size()) break;
    if (!read_operator_keyword(content, pos, keyword)) continue;
    if (keyword == "q") {
      ++balance.left_open;
    } else if (keyword == "Q") {
      if (balance.left_open > 0) {
        --balance.left_open;
      } else {
        ++balance.unmatched_restores;
      }
    } else if (keyword == "BI") {
      skip_inline_image(content, pos);
    }
  }
  return balance;
}

}  // namespace KorExtract
