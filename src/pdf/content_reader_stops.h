// Where readers stop reading a page's content before its end. Whatever comes after that point
// (the page's next stream, text or images added to the page) is never read by them, however
// the content leaves off: MuPDF ends the content at the keyword endstream and after its
// hundredth syntax error, poppler at the first operator short of operands. Read by the one
// content lexer; strings, arrays, dictionaries and inline images are passed over whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorExtract {

// Syntax errors after which MuPDF ignores the rest of a page's content.
inline constexpr size_t kReaderSyntaxErrorLimit = 100;

struct ContentReaderStops {
  static constexpr size_t kNone = SIZE_MAX;
  // The first keyword endstream: MuPDF ends the content there.
  size_t endstream = kNone;
  // The first operator met with fewer operands than it takes (sc, scn, SC and SCN take what
  // their colour needs and are never short), as [begin, end): poppler reads nothing after it.
  size_t short_operator = kNone;
  size_t short_operator_end = 0;
  // What MuPDF counts as syntax errors: bytes that start no token, "]" and ">>" that close
  // nothing, true, false and null, the keywords of file structure (obj, R, ...), and keywords
  // that are no operator outside BX ... EX. The errors it meets inside arrays and dictionaries
  // are left out, so MuPDF counts at least this many.
  size_t syntax_errors = 0;
};

ContentReaderStops content_reader_stops(const uint8_t* data, size_t size);
inline ContentReaderStops content_reader_stops(const std::vector<uint8_t>& content) {
  return content_reader_stops(content.data(), content.size());
}

}  // namespace KorExtract
