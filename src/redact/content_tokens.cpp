/*
 * Turns the shared content lexer's tokens into Token values for the redaction rewriter: numbers,
 * names, decoded strings, raw dictionary text and nested arrays. next_content_token is the general
 * reader that also yields operator keywords and whole inline images; parse_content_token reads one
 * operand only; the two string readers read a string at a known position. Each entry point builds
 * a fresh lexer at pos and reports where that lexer stopped, so callers advance by exactly what
 * was consumed. Arrays are bounded both in nesting depth and in a total item count shared by every
 * level of one value.
 */
#include "redact/content_tokens.h"

#include <cmath>
#include <limits>

#include "extract/extract_limits.h"
#include "pdf/content_stream_lexer.h"
#include "redact/redact_limits.h"

namespace korvane {

namespace {

using KorExtract::ContentLexer;
using KorExtract::ContentToken;
using KorExtract::ContentTokenKind;

// Declared ahead because read_array and read_token call each other for nested arrays.
bool read_token(ContentLexer& lexer, const ContentToken& token, Token& out, int depth,
                size_t& items_left);

// After "["; elements that start no operand (operator words, stray closers) are dropped.
void read_array(ContentLexer& lexer, Token& out, int depth, size_t& items_left) {
  out.type = Token::kArray;
  Token element;
  for (;;) {
    const ContentToken token = lexer.next();
    // The end of the data also closes the array, so an unclosed array keeps the elements read so
    // far.
    if (token.kind == ContentTokenKind::kEnd || token.kind == ContentTokenKind::kArrayClose) break;
    if (!token.is_operand()) continue;
    // An array that would reach the depth limit is consumed whole and dropped, which bounds the
    // recursion.
    if (token.kind == ContentTokenKind::kArrayOpen &&
        depth + 1 >= KorExtract::limits::kMaxContentArrayDepth) {
      (void)lexer.skip_container(token);  // too deep to keep: read over and left out
      continue;
    }
    // The element is reused, and read_token sets only the fields its kind needs, so without this a
    // number could keep the raw text of an earlier element.
    element.clear();
    // items_left is one budget for the whole nested value: once it reaches zero, later elements
    // are still read, so the input is consumed, but are no longer kept.
    if (read_token(lexer, token, element, depth + 1, items_left) && items_left > 0) {
      --items_left;
      out.items.push_back(std::move(element));
    }
  }
}

bool read_token(ContentLexer& lexer, const ContentToken& token, Token& out, int depth,
                size_t& items_left) {
  const uint8_t* data = lexer.data();
  switch (token.kind) {
    case ContentTokenKind::kNumber: {
      out.type = Token::kNumber;
      out.number = KorExtract::content_number_value(lexer.text(token));
      // Single precision cannot hold it: the writer gives it back as the source wrote it.
      if (std::fabs(out.number) > std::numeric_limits<float>::max()) out.raw = lexer.text(token);
      return true;
    }
    case ContentTokenKind::kName:
      out.type = Token::kName;
      // Drops the leading slash only; #xx escapes stay as written.
      out.name.assign(lexer.text(token).substr(1));
      return true;
    case ContentTokenKind::kString:
      out.type = Token::kString;
      out.bytes.clear();
      KorExtract::append_literal_string_bytes(data, token, out.bytes);
      return true;
    case ContentTokenKind::kHexString:
      out.type = Token::kString;
      out.bytes.clear();
      KorExtract::append_hex_string_bytes(data, token, out.bytes);
      return true;
    case ContentTokenKind::kArrayOpen:
      read_array(lexer, out, depth, items_left);
      return true;
    case ContentTokenKind::kDictOpen:
      // An unclosed dictionary fails the read; the lexer has then run to the end of the data.
      if (!lexer.skip_dictionary()) return false;
      out.type = Token::kDict;
      // The raw text runs from "<<" to the lexer position just past the matching ">>".
      out.raw.assign(reinterpret_cast<const char*>(data) + token.begin, lexer.pos() - token.begin);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Resets every field so that a reused Token carries nothing over from its last value.
void Token::clear() {
  type = kNone;
  keyword.clear();
  number = 0;
  bytes.clear();
  name.clear();
  items.clear();
  raw.clear();
}

std::vector<uint8_t> read_literal_string(const uint8_t* data, size_t& pos, size_t end) {
  std::vector<uint8_t> out;
  if (pos >= end || data[pos] != '(') return out;
  ContentLexer lexer(data, end, pos);
  const ContentToken token = lexer.next();
  KorExtract::append_literal_string_bytes(data, token, out);
  pos = token.end;
  return out;
}

std::vector<uint8_t> read_hex_string(const uint8_t* data, size_t& pos, size_t end) {
  std::vector<uint8_t> out;
  // "<<" opens a dictionary, not a hex string, so it is refused with pos unchanged.
  if (pos >= end || data[pos] != '<' || (pos + 1 < end && data[pos + 1] == '<')) return out;
  ContentLexer lexer(data, end, pos);
  const ContentToken token = lexer.next();
  KorExtract::append_hex_string_bytes(data, token, out);
  pos = token.end;
  return out;
}

bool parse_content_token(const uint8_t* data, size_t& pos, size_t end, Token& out) {
  ContentLexer lexer(data, end, pos);
  const ContentToken token = lexer.next();
  // pos goes back to the token's first byte, after the skipped white space and comments, so the
  // caller sees what stopped the read.
  if (!token.is_operand()) {
    pos = token.begin;
    return false;
  }
  // Each call starts with a fresh item budget.
  size_t items_left = limits::kMaxTokenArrayItems;
  const bool read = read_token(lexer, token, out, 0, items_left);
  pos = lexer.pos();
  return read;
}

size_t next_content_token(const uint8_t* data, size_t pos, size_t end, Token& out) {
  out.clear();
  ContentLexer lexer(data, end, pos);
  const ContentToken token = lexer.next();
  if (token.is_operand()) {
    size_t items_left = limits::kMaxTokenArrayItems;
    // A failed read (a dictionary that never closes) leaves out as it was, cleared above.
    if (!read_token(lexer, token, out, 0, items_left)) out.clear();
    return lexer.pos();
  }
  if (token.kind == ContentTokenKind::kKeyword) {
    out.type = Token::kOperator;
    out.keyword.assign(lexer.text(token));
  } else if (token.kind == ContentTokenKind::kInlineImage) {
    out.type = Token::kOperator;
    out.keyword = "BI";
  }
  // A stray delimiter leaves out as type kNone yet still moves past its byte, so a caller looping
  // on this function always advances.
  return token.end;
}

}  // namespace korvane
