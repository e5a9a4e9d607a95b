// The lexer of decoded page and form content: operands, operator keywords and the data of
// inline images. It reports no errors; malformed bytes are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/content_operand.h"

namespace KorExtract {

// Skips white space and comments, then reads one operand. False when no operand starts there
// (end of data, a keyword or a stray byte; pos is then past the white space) or when a
// dictionary is not closed (pos is then at the end of data). out may be a used record: it is
// overwritten, and its buffers are reused.
bool read_operand(const std::vector<uint8_t>& content, size_t& pos, ContentOperand& out);

// Called where read_operand found no operand: a delimiter byte is skipped alone and gives
// false; otherwise the run of regular bytes is the keyword.
bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos, std::string& keyword);
// The same as a view into content, for the interpreter's loop.
bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos,
                           std::string_view& keyword);

// From just after BI to just after the EI that ends the image, or to the end of data.
void skip_inline_image(const std::vector<uint8_t>& content, size_t& pos);

}  // namespace KorExtract
