// How a content stream leaves off: what it leaves open at its end, and how it leaves the stack
// of saved graphics states. Whatever is drawn after that content (the next stream of a page,
// new text, a new image) is read on from there, so it must close what is open and shield
// itself from the states left in force. Both are read by the one content lexer.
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

ContentOpenAtEnd content_open_at_end(const uint8_t* data, size_t size);
inline ContentOpenAtEnd content_open_at_end(const std::vector<uint8_t>& content) {
  return content_open_at_end(content.data(), content.size());
}

// Bytes that, appended to the content, close what it leaves open: a line end after a comment,
// a byte for a pending escape and ")" per open parenthesis, ">" for a hexadecimal string, and
// ">>" or "]" per open container, innermost first. An inline image without its EI is not
// closed by it: its data may take whatever follows.
std::string closing_bytes(const ContentOpenAtEnd& open);

struct GraphicsStateBalance {
  // Q operators met with nothing saved: readers ignore them, but each pops a q put in front of
  // the content by whoever wraps it. As many extra q in front keep the wrapper's own q intact.
  size_t unmatched_restores = 0;
  // q operators that no later Q restores (the unmatched Q above left out).
  size_t left_open = 0;
};

// The balance of decoded content, read as the interpreter reads it: strings, arrays,
// dictionaries and inline images are passed over, so their bytes never count.
GraphicsStateBalance graphics_state_balance(const uint8_t* data, size_t size);
inline GraphicsStateBalance graphics_state_balance(const std::vector<uint8_t>& content) {
  return graphics_state_balance(content.data(), content.size());
}

}  // namespace KorExtract
