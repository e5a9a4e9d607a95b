// The one content lexer over arbitrary bytes: every token within the data and after the one
// before it, every inline image's data inside its span and closed only by "EI", and the readers
// written on it (extraction's operands, the rewriter's tokens, the saved-state count, what is
// open at the end) reading the same operators at the same places; where readers stop, within
// the data; and new text after the content, once insertion closes it, read as operators in the
// page's own state. No crash, hang or runaway memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/content_lexer.h"
#include "insert_text/old_content_closing.h"
#include "pdf/content_stream_end.h"
#include "pdf/content_stream_lexer.h"
#include "pdf/inline_image_end.h"
#include "redact/content_tokens.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> content(data, data + size);
  // The tokens, and where each operator of the content ends.
  std::vector<size_t> operator_ends;
  KorExtract::ContentLexer lexer(content);
  size_t last = 0;
  for (;;) {
    const KorExtract::ContentToken token = lexer.next();
    if (token.kind == KorExtract::ContentTokenKind::kEnd) {
      check(token.begin == size);
      break;
    }
    check(token.begin >= last && token.begin < token.end && token.end <= size);
    last = token.end;
    if (token.kind == KorExtract::ContentTokenKind::kInlineImage) {
      const KorExtract::InlineImageSpan span =
          KorExtract::inline_image_span(data, size, token.begin + 2);
      check(span.end == token.end && span.closed == token.closed);
      check(token.begin + 2 <= span.data_begin || !span.closed);
      check(span.data_begin <= span.data_end && span.data_end <= span.end);
      // Closed by its EI, or broken off at a byte its filter cannot decode.
      check(!span.closed || span.data_end == span.end ||
            (span.data_end + 2 <= span.end && std::memcmp(data + span.end - 2, "EI", 2) == 0));
      operator_ends.push_back(token.end);
    } else if (token.kind == KorExtract::ContentTokenKind::kKeyword) {
      operator_ends.push_back(token.end);
    } else if (token.kind == KorExtract::ContentTokenKind::kArrayOpen ||
               token.kind == KorExtract::ContentTokenKind::kDictOpen) {
      (void)lexer.skip_container(token);
      check(lexer.pos() <= size);
      last = lexer.pos();
    }
  }

  // The rewriter's tokens: its operators end where the lexer's do.
  std::vector<size_t> rewriter_ends;
  korvane::Token token;
  for (size_t pos = 0; pos < size;) {
    const size_t next = korvane::next_content_token(data, pos, size, token);
    check(next > pos && next <= size);
    pos = next;
    if (token.type == korvane::Token::kOperator) rewriter_ends.push_back(next);
  }
  check(rewriter_ends == operator_ends);

  // Extraction's operand reader, driven as the interpreter drives it.
  std::vector<size_t> reader_ends;
  for (size_t pos = 0; pos < size;) {
    const size_t before = pos;
    KorExtract::ContentOperand operand;
    if (!KorExtract::read_operand(content, pos, operand) && pos < size) {
      std::string keyword;
      if (KorExtract::read_operator_keyword(content, pos, keyword)) {
        if (keyword == "BI") KorExtract::skip_inline_image(content, pos);
        reader_ends.push_back(pos);
      }
    }
    check(pos <= size && (pos > before || pos == size));
  }
  check(reader_ends == operator_ends);

  // What is open at the end, and the bytes that close it.
  (void)KorExtract::graphics_state_balance(content);
  const KorExtract::ContentOpenAtEnd open = KorExtract::content_open_at_end(content);
  if (!open.inline_image) {
    // Readers join a page's streams with white space between them, and the closing bytes
    // stand in the stream after: an inline image whose EI ends the data is closed only so.
    std::vector<uint8_t> closed = content;
    closed.push_back(' ');
    const std::string closing = KorExtract::closing_bytes(open);
    closed.insert(closed.end(), closing.begin(), closing.end());
    check(KorExtract::content_open_at_end(closed).nothing());
  }

  const KorExtract::ContentReaderStops stops = KorExtract::read_content_end(content).stops;
  check(stops.endstream == stops.kNone || stops.endstream < size);
  check(stops.short_operator == stops.kNone ||
        (stops.short_operator < stops.short_operator_end && stops.short_operator_end <= size));
  // The page as insertion writes it: the wrapper's saves, the content, the wrapper's Q, then
  // the new stream.
  try {
    const Korvane::OldContentClosing closing = Korvane::close_old_content(content);
    std::string page;
    for (size_t i = 0; i <= closing.unmatched_restores; ++i) page += "q\n";
    page.append(content.begin(), content.end());
    page += " \nQ\n " + closing.prefix + "q BT ET Q";
    const std::vector<uint8_t> drawn(page.begin(), page.end());
    check(KorExtract::content_open_at_end(drawn).nothing());
    const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(drawn);
    check(balance.unmatched_restores == 0 && balance.left_open == 0 &&
          balance.open_marked_content == 0);
  } catch (const std::runtime_error&) {
    // A page no reader reads past is refused.
  }
  return 0;
}
