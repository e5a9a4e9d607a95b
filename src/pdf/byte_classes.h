// The byte classes of PDF syntax, in one table that every reader and writer asks. The general
// sets come first; the sets after them differ from the general ones on purpose, for the one
// reader each names, and must keep their bytes: files already read and written depend on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace KorExtract {

// The table: one bit per set a byte belongs to.
enum ByteClassBits : uint8_t {
  kPdfSpaceBit = 1,    // NUL, HT, LF, FF, CR, SP
  kTextSpaceBit = 2,   // the "C"-locale isspace set: SP, HT, LF, VT, FF, CR
  kDelimiterBit = 4,   // ( ) < > [ ] { } / %
  kNumberStartBit = 8,  // + - . 0-9: what starts a number in content
  kFilterSpaceBit = 16,  // PDF white space, BS and DEL: what the ASCII filters pass over
};

constexpr std::array<uint8_t, 256> make_byte_class_table() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    if (c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      bits |= kPdfSpaceBit;
    }
    if (c == ' ' || (c >= '\t' && c <= '\r')) bits |= kTextSpaceBit;
    switch (c) {
      case '(': case ')': case '<': case '>': case '[': case ']':
      case '{': case '}': case '/': case '%':
        bits |= kDelimiterBit;
        break;
      default:
        break;
    }
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') bits |= kNumberStartBit;
    if ((bits & kPdfSpaceBit) != 0 || c == '\b' || c == 0x7F) bits |= kFilterSpaceBit;
    table[static_cast<size_t>(c)] = bits;
  }
  return table;
}

inline constexpr std::array<uint8_t, 256> kByteClasses = make_byte_class_table();

constexpr uint8_t byte_class_bits(unsigned char c) { return kByteClasses[c]; }

// PDF white space: NUL, HT, LF, FF, CR, SP (no VT), as every reader of content and values
// takes it: NUL stands between tokens wherever white space may.
constexpr bool is_pdf_space(unsigned char c) { return (kByteClasses[c] & kPdfSpaceBit) != 0; }

// The ten PDF delimiters: ( ) < > [ ] { } / %.
constexpr bool is_pdf_delimiter(unsigned char c) {
  return (kByteClasses[c] & kDelimiterBit) != 0;
}

// What ends a run of regular bytes (a keyword, a name, a number) in content.
constexpr bool is_pdf_space_or_delimiter(unsigned char c) {
  return (kByteClasses[c] & (kPdfSpaceBit | kDelimiterBit)) != 0;
}

// White space in the data of the ASCIIHex and ASCII85 filters, as the renderer's decoders pass
// over it: PDF white space, backspace and DEL (VT stops them).
constexpr bool is_ascii_filter_space(unsigned char c) {
  return (kByteClasses[c] & kFilterSpaceBit) != 0;
}

// Text white space: the "C"-locale isspace set SP, HT, LF, VT, FF, CR. NUL is an ordinary
// byte. Scans of dictionary and object text use it.
constexpr bool is_text_space(unsigned char c) { return (kByteClasses[c] & kTextSpaceBit) != 0; }

// White space of the value reader (pdf_values.h): text white space and NUL, which PDF counts
// as white space and which files put between a key and its value.
constexpr bool is_value_space(unsigned char c) {
  return (kByteClasses[c] & (kTextSpaceBit | kPdfSpaceBit)) != 0;
}

// What ends a token of the value lexers: text white space or a PDF delimiter.
constexpr bool is_token_delimiter(unsigned char c) {
  return (kByteClasses[c] & (kTextSpaceBit | kDelimiterBit)) != 0;
}

// What ends a name in dictionary text: text white space or one of ( ) / < > [ ]. Braces and
// "%" do not.
constexpr bool is_name_terminator(unsigned char c) {
  return is_text_space(c) || (is_pdf_delimiter(c) && c != '{' && c != '}' && c != '%');
}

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
