// The byte classes of PDF syntax, named once for every reader and writer. The general sets come
// first; the sets after them differ from the general ones on purpose, for the one reader each
// names, and must keep their bytes: files already read and written depend on them.
#pragma once

#include <cstddef>

namespace KorExtract {

// Text white space: the "C"-locale isspace set SP, HT, LF, VT, FF, CR. NUL is an ordinary
// byte. Scans of dictionary and object text use it.
constexpr bool is_text_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space of the value reader (pdf_values.h): text white space and NUL, which PDF counts
// as white space and which files put between a key and its value.
constexpr bool is_value_space(unsigned char c) { return is_text_space(c) || c == 0; }

// PDF white space: NUL, HT, LF, FF, CR, SP (no VT). The content lexers use it.
constexpr bool is_pdf_space(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The ten PDF delimiters: ( ) < > [ ] { } / %.
constexpr bool is_pdf_delimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

// What ends a token of the value lexers: text white space or a PDF delimiter.
constexpr bool is_token_delimiter(unsigned char c) {
  return is_text_space(c) || is_pdf_delimiter(c);
}

// What ends a name in dictionary text: text white space or one of ( ) / < > [ ]. Braces and
// "%" do not.
constexpr bool is_name_terminator(unsigned char c) {
  return is_text_space(c) || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' ||
         c == '[' || c == ']';
}

// White space of the redaction rewriter's token lexer: PDF white space without NUL. A NUL
// between operators stays part of a keyword, which the rewriter writes back as it found it.
constexpr bool is_rewriter_space(unsigned char c) { return c != 0 && is_pdf_space(c); }

// Past the end-of-line marker at pos (CR LF, a lone CR or LF), where a stream's data begins
// after its "stream" keyword; pos itself when none stands there. Never moves past size.
inline size_t past_end_of_line(const unsigned char* data, size_t size, size_t pos) {
  if (pos < size && data[pos] == '\r') {
    ++pos;
    if (pos < size && data[pos] == '\n') ++pos;
  } else if (pos < size && data[pos] == '\n') {
    ++pos;
  }
  return pos;
}

}  // namespace KorExtract
