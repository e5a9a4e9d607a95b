// Lexers of PDF syntax: tokens, names, literal and hexadecimal strings, whole values, and
// white space with comments. Stateless; positions only move forward and never past the bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/byte_classes.h"

namespace KorExtract {

// Moves pos over PDF white space and comments in [begin, end).
void skip_whitespace_and_comments(const char* begin, const char* end, size_t& pos);

// The readers below take tokens and values from the value reader (pdf_values.h), bounded by
// end: its white space (NUL included) and comments pass between them.
// One run of regular bytes.
bool read_token_at(const std::string& s, size_t& pos, size_t end, std::string& out);
// "/" and the regular bytes after it; true when the name is not empty.
bool read_name_token(const std::string& s, size_t& pos, size_t end, std::string& name);
// The name at the start of the text, or an empty string.
std::string read_first_name(const std::string& s);

// Skips one complete value; false for a malformed or cut value (pos then on or in it).
bool skip_pdf_value(const std::string& s, size_t& pos, size_t end);

std::vector<uint8_t> parse_hex_string_at(const std::vector<uint8_t>& data, size_t& pos);
std::vector<uint8_t> parse_literal_string(const std::vector<uint8_t>& data, size_t& pos);
// The same into out, whose capacity is reused: for readers that decode many strings.
void parse_literal_string_into(const std::vector<uint8_t>& data, size_t& pos,
                               std::vector<uint8_t>& out);

}  // namespace KorExtract
