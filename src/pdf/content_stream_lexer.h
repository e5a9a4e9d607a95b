// The one lexer of content streams (the content of pages, forms, patterns and Type3 glyphs),
// read as readers read it: every token with its byte span. Extraction's operand reader, the
// redaction rewriter's tokens, the counts of saved states and what a content leaves open at
// its end are all read from it. It reports no errors: bytes that start nothing are stray
// tokens of one byte, and whatever the data leaves unclosed runs to its end.
//
// White space is PDF white space, NUL included; a comment runs from "%" to the next CR or LF.
// An inline image (BI, its dictionary, ID, its data, EI) is one token: its data ends where
// its decoding ends (inline_image_end.h), so no byte of it is read as an operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KorExtract {

enum class ContentTokenKind : uint8_t {
  kEnd,          // nothing left but white space and comments
  kNumber,       // an optional sign, then digits and points ("1.2.3" is one token)
  kName,         // "/" and the regular bytes after it, #xx escapes as written
  kString,       // "(...)": nested parentheses balance, a backslash takes the byte after it
  kHexString,    // "<...>"
  kArrayOpen,    // "["
  kArrayClose,   // "]"
  kDictOpen,     // "<<"
  kDictClose,    // ">>"
  kKeyword,      // a run of regular bytes: an operator, true, false, null
  kInlineImage,  // from the B of BI through the I of its EI
  kStray,        // ")", "{", "}", a ">" alone: one byte that starts no token
};

struct ContentToken {
  ContentTokenKind kind = ContentTokenKind::kEnd;
  size_t begin = 0;  // first byte (kEnd: the end of the data)
  size_t end = 0;    // one past the last byte
  // A string or an inline image that reached its own end; false when the data ended first.
  bool closed = true;

  bool is_operand() const {
    return kind == ContentTokenKind::kNumber || kind == ContentTokenKind::kName ||
           kind == ContentTokenKind::kString || kind == ContentTokenKind::kHexString ||
           kind == ContentTokenKind::kArrayOpen || kind == ContentTokenKind::kDictOpen;
  }
};

class ContentLexer {
 public:
  // inline_images false: BI is a keyword like any other (for the reader of an image's own
  // dictionary, where another BI must not start an image).
  ContentLexer(const uint8_t* data, size_t size, size_t pos = 0, bool inline_images = true)
      : data_(data), size_(size), pos_(pos < size ? pos : size), inline_images_(inline_images) {}
  explicit ContentLexer(const std::vector<uint8_t>& content, size_t pos = 0)
      : ContentLexer(content.data(), content.size(), pos) {}

  // The next token after white space and comments; the position moves past it.
  ContentToken next();
  // Past white space and comments.
  void skip_space();
  // Past the rest of the array or dictionary that open (just read) begins, as the operand
  // readers read it: an array ends at its "]" or at the end of the data, and holds arrays and
  // dictionaries; a dictionary ends at the ">>" that matches its "<<" (inside it only "<<"
  // and ">>" nest) or runs to the end. False when the data ended first.
  bool skip_container(const ContentToken& open);
  // Past the dictionary whose "<<" was just read; false, at the end of the data, when it
  // never closes.
  bool skip_dictionary();

  size_t pos() const { return pos_; }
  void seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view text(const ContentToken& token) const {
    return std::string_view(reinterpret_cast<const char*>(data_) + token.begin,
                            token.end - token.begin);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  bool inline_images_;
};

// The values of tokens, from their spans.
// A number token's value: its digits and points after the sign, converted without the
// locale; the conversion stops at a second point, a text without digits is 0, and a value
// beyond the range of double is infinite.
double content_number_value(std::string_view text);
// A string token's bytes, escapes decoded, appended to out (whose capacity is reused).
void append_literal_string_bytes(const uint8_t* data, const ContentToken& string,
                                 std::vector<uint8_t>& out);
// A hexadecimal string token's bytes appended to out: white space is passed over, any other
// byte that is no hexadecimal digit counts as 0, and a last digit alone is the high half.
void append_hex_string_bytes(const uint8_t* data, const ContentToken& string,
                             std::vector<uint8_t>& out);

// Where the literal string whose "(" is at pos ends: past its ")", or size when it never
// closes (closed then false).
size_t literal_string_end(const uint8_t* data, size_t size, size_t pos, bool& closed);

}  // namespace KorExtract
