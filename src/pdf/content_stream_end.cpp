/*
 * Reads a content stream through ContentLexer in two separate passes. content_open_at_end keeps a
 * stack of open arrays and dictionaries token by token and inspects the last, unclosed token. It
 * then scans the trailing bytes for a comment with no line end. closing_bytes turns that record
 * into bytes that close it. graphics_state_balance counts single-byte q and Q keywords, passing
 * over containers whole.
 */
#include "pdf/content_stream_end.h"

#include "pdf/content_stream_lexer.h"

namespace KorExtract {

ContentOpenAtEnd content_open_at_end(const uint8_t* data, size_t size) {
  ContentOpenAtEnd open;
  ContentLexer lexer(data, size);
  size_t dictionaries = 0;  // inside the innermost array: arrays do not nest in a dictionary
  size_t last_end = 0;
  for (;;) {
    const ContentToken token = lexer.next();
    if (token.kind == ContentTokenKind::kEnd) break;
    last_end = token.end;
    switch (token.kind) {
      case ContentTokenKind::kArrayOpen:
        if (dictionaries == 0) open.containers.push_back('[');
        break;
      case ContentTokenKind::kArrayClose:
        // A "]" with no array open is passed over, so the stack never pops below empty.
        if (dictionaries == 0 && !open.containers.empty()) open.containers.pop_back();
        break;
      case ContentTokenKind::kDictOpen:
        ++dictionaries;
        open.containers.push_back('<');
        break;
      case ContentTokenKind::kDictClose:
        if (dictionaries > 0) {
          --dictionaries;
          // Here the top is always this dictionary's '<', because no '[' is pushed while
          // dictionaries is above 0.
          open.containers.pop_back();
        }
        break;
      default:
        break;
    }
    if (token.closed) continue;
    // Only the last token can run to the end unclosed.
    if (token.kind == ContentTokenKind::kHexString) {
      open.hex_string = true;
    } else if (token.kind == ContentTokenKind::kInlineImage) {
      open.inline_image = true;
    } else if (token.kind == ContentTokenKind::kString) {
      // A backslash takes the next byte, so an escaped parenthesis leaves the depth alone: "(a(b"
      // ends at depth 2, and "(a\" ends with an escape pending.
      for (size_t i = token.begin; i < token.end; ++i) {
        if (data[i] == '\\') {
          if (++i == token.end) open.string_escape = true;
        } else if (data[i] == '(') {
          ++open.string_depth;
        } else if (data[i] == ')') {
          --open.string_depth;
        }
      }
    }
  }
  // After the last token only white space and comments stand: is the last of them a comment
  // that no line end closes?
  for (size_t i = last_end; i < size; ++i) {
    if (data[i] != '%') continue;
    while (i < size && data[i] != '\r' && data[i] != '\n') ++i;
    // Each later comment replaces the earlier answer, so "% a\n% b" at the end gives true.
    open.comment = i == size;
  }
  return open;
}

std::string closing_bytes(const ContentOpenAtEnd& open) {
  std::string out;
  // The line end comes first so the comment does not swallow the closers: depth 1 inside
  // containers "[<" gives ")>>]".
  if (open.comment) out += '\n';
  if (open.string_escape) out += ' ';
  out.append(open.string_depth, ')');
  if (open.hex_string) out += '>';
  for (size_t i = open.containers.size(); i > 0; --i) {
    out += open.containers[i - 1] == '<' ? ">>" : "]";
  }
  return out;
}

GraphicsStateBalance graphics_state_balance(const uint8_t* data, size_t size) {
  GraphicsStateBalance balance;
  ContentLexer lexer(data, size);
  for (;;) {
    const ContentToken token = lexer.next();
    if (token.kind == ContentTokenKind::kEnd) break;
    if (token.kind == ContentTokenKind::kArrayOpen || token.kind == ContentTokenKind::kDictOpen) {
      // A container the lexer cannot skip runs to the end, so counting stops there.
      if (!lexer.skip_container(token)) break;
      continue;
    }
    if (token.kind != ContentTokenKind::kKeyword || token.end - token.begin != 1) continue;
    if (data[token.begin] == 'q') {
      ++balance.left_open;
    } else if (data[token.begin] == 'Q') {
      if (balance.left_open > 0) {
        --balance.left_open;
      } else {
        ++balance.unmatched_restores;
      }
    }
  }
  return balance;
}

}  // namespace KorExtract
