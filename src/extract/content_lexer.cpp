#include "extract/content_lexer.h"

#include "extract/extract_limits.h"
#include "pdf/inline_image_end.h"

namespace KorExtract {

namespace {

constexpr size_t kStringStartCapacity = 64;

bool read_operand_at(ContentLexer& lexer, const ContentToken& token, ContentOperand& out,
                     int depth, size_t& items_left);

// After "[": up to "]" or the end of data. A token that begins no operand (a keyword such as
// true or null, a stray ")") is passed over. Items are read into the records that out.items
// already holds, so a reused array record keeps its strings' buffers.
void read_array(ContentLexer& lexer, ContentOperand& out, int depth, size_t& items_left) {
  size_t count = 0;
  for (;;) {
    const ContentToken token = lexer.next();
    if (token.kind == ContentTokenKind::kEnd || token.kind == ContentTokenKind::kArrayClose) break;
    if (!token.is_operand()) continue;
    if (token.kind == ContentTokenKind::kArrayOpen &&
        depth + 1 >= limits::kMaxContentArrayDepth) {
      (void)lexer.skip_container(token);  // too deep to keep: read over and left out
      continue;
    }
    if (count == out.items.size()) out.items.emplace_back();
    if (read_operand_at(lexer, token, out.items[count], depth + 1, items_left) &&
        items_left > 0) {
      --items_left;
      ++count;
    }
  }
  out.items.resize(count);
}

bool read_operand_at(ContentLexer& lexer, const ContentToken& token, ContentOperand& out,
                     int depth, size_t& items_left) {
  // Whatever out held is overwritten; only the capacity of its buffers is kept.
  out.kind = 1;
  out.number = 0;
  out.name.clear();
  out.bytes.clear();
  out.raw.clear();
  if (token.kind != ContentTokenKind::kArrayOpen) out.items.clear();
  const uint8_t* data = lexer.data();
  switch (token.kind) {
    case ContentTokenKind::kNumber:
      out.kind = 0;
      out.number = content_number_value(lexer.text(token));
      return true;
    case ContentTokenKind::kName:
      out.kind = 1;
      out.name.assign(lexer.text(token).substr(1));
      return true;
    case ContentTokenKind::kString:
      out.kind = 2;
      // Room for a typical shown string at once rather than growing from one byte.
      if (out.bytes.capacity() < kStringStartCapacity) out.bytes.reserve(kStringStartCapacity);
      append_literal_string_bytes(data, token, out.bytes);
      return true;
    case ContentTokenKind::kHexString:
      out.kind = 2;
      append_hex_string_bytes(data, token, out.bytes);
      return true;
    case ContentTokenKind::kArrayOpen:
      out.kind = 3;
      read_array(lexer, out, depth, items_left);
      return true;
    case ContentTokenKind::kDictOpen:
      out.kind = 4;
      if (!lexer.skip_dictionary()) return false;
      out.raw.assign(reinterpret_cast<const char*>(data) + token.begin, lexer.pos() - token.begin);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool read_operand(ContentLexer& lexer, const ContentToken& token, ContentOperand& out) {
  size_t items_left = limits::kMaxContentArrayItems;
  return read_operand_at(lexer, token, out, 0, items_left);
}

bool read_operand(const std::vector<uint8_t>& content, size_t& pos, ContentOperand& out) {
  ContentLexer lexer(content, pos);
  const ContentToken token = lexer.next();
  if (!token.is_operand()) {
    pos = token.begin;
    return false;
  }
  const bool read = read_operand(lexer, token, out);
  pos = lexer.pos();
  return read;
}

bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos,
                           std::string_view& keyword) {
  // BI is read as its keyword here; skip_inline_image reads the image after it.
  ContentLexer lexer(content.data(), content.size(), pos, /*inline_images=*/false);
  const ContentToken token = lexer.next();
  if (token.kind == ContentTokenKind::kEnd) {
    pos = token.begin;
    return false;
  }
  if (token.kind != ContentTokenKind::kKeyword) {
    pos = token.begin + 1;  // one byte of a delimiter
    return false;
  }
  pos = token.end;
  keyword = lexer.text(token);
  return true;
}

bool read_operator_keyword(const std::vector<uint8_t>& content, size_t& pos,
                           std::string& keyword) {
  std::string_view view;
  if (!read_operator_keyword(content, pos, view)) return false;
  keyword.assign(view);
  return true;
}

void skip_inline_image(const std::vector<uint8_t>& content, size_t& pos) {
  pos = inline_image_span(content.data(), content.size(), pos).end;
}

}  // namespace KorExtract
