// The content lexer over arbitrary bytes, driven as the interpreter's loop drives it: operands,
// then a keyword, inline images after BI. No crash, hang or runaway memory; always progress.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract/content_lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> content(data, data + size);
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t before = pos;
    KorExtract::ContentOperand op;
    if (!KorExtract::read_operand(content, pos, op)) {
      std::string keyword;
      if (KorExtract::read_operator_keyword(content, pos, keyword) && keyword == "BI") {
        KorExtract::skip_inline_image(content, pos);
      }
    }
    if (pos <= before || pos > content.size()) std::abort();
  }
  return 0;
}
