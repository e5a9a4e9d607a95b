// How a content stream leaves off: what it leaves open at its end, how it leaves the stacks of
// saved graphics states and of marked content, and where readers stop reading it before its
// end. Whatever is drawn after that content (the next stream of a page, new text, a new image)
// is read on from there, so it must close what is open and shield itself from the states left
// in force, and it is never read at all past a reader's stop. All of it is read in one walk of
// the one content lexer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

// What the end of the content finds open.
struct ContentOpenAtEnd {
  bool comment = false;      // a comment with no line end after it: it runs on into what follows
  bool inline_image = false;  // an inline image without its EI
  bool hex_string = false;
  // A literal string: the parentheses still open (0: none), and whether its last byte is a
  // backslash that takes the next byte.
  size_t string_depth = 0;
  bool string_escape = false;
  // The arrays ('[') and dictionaries ('<') open around that, outermost first.
  std::string containers;

  bool nothing() const {
    return !comment && !inline_image && !hex_string && string_depth == 0 && containers.empty();
  }
};

// Bytes that, appended to the content, close what it leaves open: a line end after a comment,
// a byte for a pending escape and ")" per open parenthesis, ">" for a hexadecimal string, and
// ">>" or "]" per open container, innermost first. An inline image without its EI is not
// closed by it: its data may take whatever follows.
std::string closing_bytes(const ContentOpenAtEnd& open);

// Operators read as the interpreter reads them: strings, arrays, dictionaries and inline
// images are passed over, so their bytes never count.
struct GraphicsStateBalance {
  // Q operators met with nothing saved: readers ignore them, but each pops a q put in front of
  // the content by whoever wraps it. As many extra q in front keep the wrapper's own q intact.
  size_t unmatched_restores = 0;
  // q operators that no later Q restores (the unmatched Q above left out).
  size_t left_open = 0;
  // BMC and BDC that no later EMC ends (an EMC with none open is ignored): what follows is
  // still inside them, hidden with optional content or read as their /ActualText.
  size_t open_marked_content = 0;
};

// Syntax errors after which MuPDF ignores the rest of a page's content.
inline constexpr size_t kReaderSyntaxErrorLimit = 100;

// Where readers stop reading the content: MuPDF at the keyword endstream and at its hundredth
// syntax error, poppler at the first operator short of operands. Read outside strings, arrays,
// dictionaries and inline images, as they read it.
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

// All three in one walk: read apart, the three walks made an insertion of one box a page on
// pgfmanual half as long again (5.92e9 instructions against 3.86e9, callgrind).
struct ContentEnd {
  ContentOpenAtEnd open;
  GraphicsStateBalance balance;
  ContentReaderStops stops;
};

ContentEnd read_content_end(const uint8_t* data, size_t size);
inline ContentEnd read_content_end(const std::vector<uint8_t>& content) {
  return read_content_end(content.data(), content.size());
}

// One part of read_content_end.
inline ContentOpenAtEnd content_open_at_end(const std::vector<uint8_t>& content) {
  return read_content_end(content).open;
}
inline GraphicsStateBalance graphics_state_balance(const std::vector<uint8_t>& content) {
  return read_content_end(content).balance;
}

}  // namespace KorExtract
