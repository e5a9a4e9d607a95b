// Extraction's reader of content operands, on the one content lexer
// (pdf/content_stream_lexer.h): numbers, names, strings, arrays and dictionaries as the
// interpreter keeps them. It reports no errors; malformed bytes are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/content_operand.h"
#include "pdf/content_stream_lexer.h"

namespace KorExtract {

// The operand that token, just read from lexer, begins; the lexer moves past it. False when
// the token begins no operand, or when it opens a dictionary that never closes (the lexer is
// then at the end of the data). out may be a used record: it is overwritten, and its buffers
// are reused.
bool read_operand(ContentLexer& lexer, const ContentToken& token, ContentOperand& out);

// The same from pos, after white space and comments. False when no operand starts there (end
// of data, a keyword or a stray byte; pos is then past the white space) or when a dictionary
// is not closed (pos is then at the end of data).
bool read_operand(const std::vector<uint8_t>& content, size_t& pos, ContentOperand& out);

// Called where read_operand found no operand: a delimiter byte is skipped alone and gives
// false; otherwise the run of regular bytes is the keyword (BI included: skip_inline_image
// then passes over the image).
bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos, std::string& keyword);
bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos,
                           std::string_view& keyword);

// From just after BI to just after the EI that ends the image, or to the end of data.
void skip_inline_image(const std::vector<uint8_t>& content, size_t& pos);

}  // namespace KorExtract
