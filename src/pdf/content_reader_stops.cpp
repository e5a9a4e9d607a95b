#include "pdf/content_reader_stops.h"

#include <string_view>

#include "pdf/content_operators.h"
#include "pdf/content_stream_lexer.h"

namespace KorExtract {
namespace {

bool is_integer(std::string_view number) {
  return number.find('.') == std::string_view::npos &&
         number.find_first_of("0123456789") != std::string_view::npos;
}

// Keywords MuPDF's lexer takes for file structure: never an operator, even inside BX ... EX.
bool is_file_keyword(std::string_view keyword) {
  return keyword == "obj" || keyword == "endobj" || keyword == "stream" || keyword == "R" ||
         keyword == "xref" || keyword == "trailer" || keyword == "startxref";
}

}  // namespace

ContentReaderStops content_reader_stops(const uint8_t* data, size_t size) {
  ContentReaderStops stops;
  ContentLexer lexer(data, size);
  size_t operands = 0;          // since the last operator, as poppler counts them
  size_t trailing_integers = 0;  // at their end: two of them and R make one reference
  long compatibility = 0;       // BX less EX: inside, MuPDF takes unknown keywords quietly
  for (;;) {
    const ContentToken token = lexer.next();
    const std::string_view text = lexer.text(token);
    switch (token.kind) {
      case ContentTokenKind::kEnd:
        return stops;
      case ContentTokenKind::kNumber:
        ++operands;
        trailing_integers = is_integer(text) ? trailing_integers + 1 : 0;
        continue;
      case ContentTokenKind::kName:
      case ContentTokenKind::kString:
      case ContentTokenKind::kHexString:
        ++operands;
        trailing_integers = 0;
        continue;
      case ContentTokenKind::kArrayOpen:
      case ContentTokenKind::kDictOpen:
        ++operands;
        trailing_integers = 0;
        if (!lexer.skip_container(token)) return stops;
        continue;
      case ContentTokenKind::kStray:  // poppler keeps it as an operand of its own
        ++operands;
        trailing_integers = 0;
        ++stops.syntax_errors;
        continue;
      case ContentTokenKind::kArrayClose:
      case ContentTokenKind::kDictClose:  // poppler takes it as an operator of its own
        operands = 0;
        trailing_integers = 0;
        ++stops.syntax_errors;
        continue;
      case ContentTokenKind::kInlineImage:
        operands = 0;
        trailing_integers = 0;
        continue;
      case ContentTokenKind::kKeyword:
        break;
    }
    if (text == "true" || text == "false" || text == "null") {
      ++operands;
      trailing_integers = 0;
      ++stops.syntax_errors;
      continue;
    }
    if (text == "R" && trailing_integers >= 2) {
      --operands;  // "1 0 R" is one operand
      trailing_integers = 0;
      ++stops.syntax_errors;
      continue;
    }
    if (text == "endstream" && stops.endstream == ContentReaderStops::kNone) {
      stops.endstream = token.begin;
    }
    const int takes = content_operator_operands(text);
    if (takes > 0 && operands < static_cast<size_t>(takes) &&
        stops.short_operator == ContentReaderStops::kNone) {
      stops.short_operator = token.begin;
      stops.short_operator_end = token.end;
    }
    if (text == "BX") {
      ++compatibility;
    } else if (text == "EX") {
      --compatibility;
    } else if (is_file_keyword(text) ||
               (compatibility == 0 &&
                (takes == kNotAnOperator || text == "ID" || text == "EI"))) {
      ++stops.syntax_errors;  // ID and EI stand only in inline images to MuPDF
    }
    operands = 0;
    trailing_integers = 0;
  }
}

}  // namespace KorExtract
