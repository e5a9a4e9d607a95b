/*
 * Wraps two lexers behind readers that take a string and a position: the value reader (PdfLexer)
 * reads tokens, names and whole values of a std::string bounded by end, and the content lexer
 * reads white space, comments and strings of byte vectors. Each reader starts a fresh lexer at
 * pos, takes one token or value, and writes back where it stopped, so callers chain readers by
 * passing pos on.
 */
#include "pdf/lexers.h"

#include "pdf/content_stream_lexer.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

namespace {

// The next token of the value reader at pos, within the first end bytes of s.
PdfToken token_at(const std::string& s, size_t& pos, size_t end) {
  // Clamping end first keeps the view inside s; a pos past end starts the lexer at end, which
  // yields kEnd.
  if (end > s.size()) end = s.size();
  PdfLexer lex(std::string_view(s.data(), end), pos < end ? pos : end);
  const PdfToken tok = lex.next();
  // On a token, pos stops at its start, past any white space and comments; callers move pos to
  // tok.end only when they accept the token, so a rejected token stays for the next reader.
  pos = tok.kind == PdfTokenKind::kEnd ? end : tok.begin;
  return tok;
}

}  // namespace

void skip_whitespace_and_comments(const char* begin, const char* end, size_t& pos) {
  const size_t len = end > begin ? static_cast<size_t>(end - begin) : 0;
  ContentLexer lexer(reinterpret_cast<const uint8_t*>(begin), len, pos);
  lexer.skip_space();
  pos = lexer.pos();
}

bool read_token_at(const std::string& s, size_t& pos, size_t end, std::string& out) {
  const PdfToken tok = token_at(s, pos, end);
  if (tok.kind != PdfTokenKind::kWord) return false;
  out.assign(s, tok.begin, tok.end - tok.begin);
  pos = tok.end;
  return true;
}

bool read_name_token(const std::string& s, size_t& pos, size_t end, std::string& name) {
  const PdfToken tok = token_at(s, pos, end);
  if (tok.kind != PdfTokenKind::kName) return false;
  name.assign(s, tok.begin + 1, tok.end - tok.begin - 1);
  pos = tok.end;
  // A bare "/" still moves pos past it but reports false.
  return !name.empty();
}

std::string read_first_name(const std::string& s) {
  size_t pos = 0;
  std::string name;
  if (read_name_token(s, pos, s.size(), name)) return name;
  return std::string();
}

bool skip_pdf_value(const std::string& s, size_t& pos, size_t end) {
  if (end > s.size()) end = s.size();
  PdfLexer lex(std::string_view(s.data(), end), pos < end ? pos : end);
  const PdfToken tok = lex.next();
  if (tok.kind == PdfTokenKind::kEnd) {
    pos = end;
    return false;
  }
  const PdfValue value = lex.value_from(tok);
  // A value not found leaves pos at its first token; one found but unclosed leaves pos at its end.
  pos = value.found() ? value.end : tok.begin;
  if (!value.found() || !value.closed) return false;
  // A name is a value only with at least one byte after its slash.
  return value.kind != PdfValueKind::kName || value.end - value.begin > 1;
}

std::vector<uint8_t> parse_hex_string_at(const std::vector<uint8_t>& data, size_t& pos) {
  std::vector<uint8_t> out;
  if (pos >= data.size() || data[pos] != '<') return out;
  // "<<" opens a dictionary, not a hex string, so the result is empty and pos stays put.
  if (pos + 1 < data.size() && data[pos + 1] == '<') return out;
  ContentLexer lexer(data, pos);
  const ContentToken token = lexer.next();
  append_hex_string_bytes(data.data(), token, out);
  pos = token.end;
  return out;
}

std::vector<uint8_t> parse_literal_string(const std::vector<uint8_t>& data, size_t& pos) {
  std::vector<uint8_t> out;
  parse_literal_string_into(data, pos, out);
  return out;
}

void parse_literal_string_into(const std::vector<uint8_t>& data, size_t& pos,
                               std::vector<uint8_t>& out) {
  // Emptied even when no string starts at pos, so a reused buffer never keeps the previous string.
  out.clear();
  if (pos >= data.size() || data[pos] != '(') return;
  ContentLexer lexer(data, pos);
  const ContentToken token = lexer.next();
  append_literal_string_bytes(data.data(), token, out);
  pos = token.end;
}

}  // namespace KorExtract
