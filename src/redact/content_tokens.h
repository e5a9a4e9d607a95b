// The tokens of the redaction rewriter: a decoded content stream read as a flat sequence of
// operands and operator keywords, on the one content lexer (pdf/content_stream_lexer.h). Never
// reads at or past end and never fails: malformed input degrades into stray delimiters,
// dropped bytes or short values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/byte_classes.h"

namespace korvane {

struct Token {
  enum Type { kNone = 0, kOperator = 1, kNumber = 2, kString = 3, kName = 4, kArray = 5, kDict = 6 };
  int type = kNone;            // kNone also for a stray delimiter
  std::string keyword;         // operator text
  double number = 0;           // numeric value
  std::vector<uint8_t> bytes;  // decoded string bytes
  std::string name;            // name without its slash, #xx escapes kept as written
  std::vector<Token> items;    // array elements
  std::string raw;             // dictionary text from "<<" to the matching ">>"; for a
                               // number beyond single precision, its source text

  void clear();
};

using KorExtract::is_pdf_delimiter;

// Skips white space and comments, then reads one token into out (cleared first) and returns
// the position after it: an operand, else a one-byte stray delimiter (type 0), else an operator
// keyword. An inline image is one operator token, BI, that runs through its EI (or to the end
// of the data). A dictionary that never closes takes the rest of the data and gives type 0.
// At the end of the data it returns end with out of type 0.
size_t next_content_token(const uint8_t* data, size_t pos, size_t end, Token& out);

// Skips white space and comments and reads one operand; false, with pos at the byte that
// starts no operand (or at end), when there is none, and with pos at end when a dictionary
// never closes.
bool parse_content_token(const uint8_t* data, size_t& pos, size_t end, Token& out);

// One string from its opening "(" (respectively "<" not followed by "<"); nothing, with pos
// unchanged, at any other byte.
std::vector<uint8_t> read_literal_string(const uint8_t* data, size_t& pos, size_t end);
std::vector<uint8_t> read_hex_string(const uint8_t* data, size_t& pos, size_t end);

}  // namespace korvane
