#include "pdf/content_stream_end.h"

#include <string_view>

#include "pdf/content_operators.h"
#include "pdf/content_stream_lexer.h"

namespace KorExtract {
namespace {

constexpr uint32_t kw(std::string_view keyword) { return content_keyword_code(keyword); }

bool is_integer(std::string_view number) {
  return number.find('.') == std::string_view::npos &&
         number.find_first_of("0123456789") != std::string_view::npos;
}

// Keywords MuPDF's lexer takes for file structure: never an operator, even inside BX ... EX.
bool is_file_keyword(std::string_view keyword) {
  return keyword == "obj" || keyword == "endobj" || keyword == "stream" || keyword == "R" ||
         keyword == "xref" || keyword == "trailer" || keyword == "startxref" ||
         keyword == "endstream";
}

// The walk outside values: the operators, and the operands before each as poppler counts them.
class OperatorWalk {
 public:
  explicit OperatorWalk(ContentEnd& end) : balance_(end.balance), stops_(end.stops) {}

  void operand() {
    ++operands_;
    numbers_ = 0;
  }
  void number(std::string_view text) {
    ++operands_;
    previous_number_ = last_number_;
    last_number_ = text;
    ++numbers_;
  }
  void stray() {  // poppler keeps it as an operand of its own
    operand();
    ++stops_.syntax_errors;
  }
  void closing() {  // "]" or ">>" that closes nothing: an operator of its own to poppler
    ++stops_.syntax_errors;
    operator_done();
  }
  void operator_done() {
    operands_ = 0;
    numbers_ = 0;
  }
  void keyword(const ContentToken& token, std::string_view text);

 private:
  GraphicsStateBalance& balance_;
  ContentReaderStops& stops_;
  size_t operands_ = 0;  // since the last operator
  // The numbers at the end of them: two integers and R make one reference.
  size_t numbers_ = 0;
  std::string_view last_number_, previous_number_;
  long compatibility_ = 0;  // BX less EX: inside, MuPDF takes unknown keywords quietly
};

void OperatorWalk::keyword(const ContentToken& token, std::string_view text) {
  const uint32_t code = content_keyword_code(text);
  switch (code) {
    case kw("q"):
      ++balance_.left_open;
      break;
    case kw("Q"):
      if (balance_.left_open > 0) {
        --balance_.left_open;
      } else {
        ++balance_.unmatched_restores;
      }
      break;
    case kw("BMC"):
    case kw("BDC"):
      ++balance_.open_marked_content;
      break;
    case kw("EMC"):
      if (balance_.open_marked_content > 0) --balance_.open_marked_content;
      break;
    case kw("BX"):
      ++compatibility_;
      break;
    case kw("EX"):
      --compatibility_;
      break;
    case kw("ID"):
    case kw("EI"):  // stand only in an inline image to MuPDF
      if (compatibility_ == 0) ++stops_.syntax_errors;
      break;
    default:
      break;
  }
  const int takes = content_operator_operands(code);
  if (takes > 0 && operands_ < static_cast<size_t>(takes) &&
      stops_.short_operator == ContentReaderStops::kNone) {
    stops_.short_operator = token.begin;
    stops_.short_operator_end = token.end;
  }
  if (takes == kNotAnOperator) {
    if (text == "true" || text == "false" || text == "null") {
      ++stops_.syntax_errors;
      operand();
      return;
    }
    if (text == "R" && numbers_ >= 2 && is_integer(last_number_) && is_integer(previous_number_)) {
      ++stops_.syntax_errors;
      --operands_;  // "1 0 R" is one operand
      numbers_ = 0;
      return;
    }
    if (text == "endstream" && stops_.endstream == ContentReaderStops::kNone) {
      stops_.endstream = token.begin;
    }
    if (compatibility_ == 0 || is_file_keyword(text)) ++stops_.syntax_errors;
  }
  operator_done();
}

// Adds what the string that runs to the end of the data leaves open.
void open_string(const uint8_t* data, const ContentToken& token, ContentOpenAtEnd& open) {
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

}  // namespace

ContentEnd read_content_end(const uint8_t* data, size_t size) {
  ContentEnd end;
  ContentOpenAtEnd& open = end.open;
  OperatorWalk walk(end);
  ContentLexer lexer(data, size);
  size_t dictionaries = 0;  // inside the innermost array: arrays do not nest in a dictionary
  size_t last_end = 0;
  for (;;) {
    const ContentToken token = lexer.next();
    if (token.kind == ContentTokenKind::kEnd) break;
    last_end = token.end;
    if (!open.containers.empty()) {
      // Inside the value that runs to the end: only its brackets count.
      switch (token.kind) {
        case ContentTokenKind::kArrayOpen:
          if (dictionaries == 0) open.containers.push_back('[');
          break;
        case ContentTokenKind::kArrayClose:
          if (dictionaries == 0) open.containers.pop_back();
          break;
        case ContentTokenKind::kDictOpen:
          ++dictionaries;
          open.containers.push_back('<');
          break;
        case ContentTokenKind::kDictClose:
          if (dictionaries > 0) {
            --dictionaries;
            open.containers.pop_back();
          }
          break;
        default:
          break;
      }
    } else {
      switch (token.kind) {
        case ContentTokenKind::kArrayOpen:
        case ContentTokenKind::kDictOpen: {
          walk.operand();
          const size_t inside = lexer.pos();
          if (lexer.skip_container(token)) {
            last_end = lexer.pos();
            continue;
          }
          // It runs to the end: read again for what stays open in it.
          lexer.seek(inside);
          const bool dictionary = token.kind == ContentTokenKind::kDictOpen;
          open.containers.push_back(dictionary ? '<' : '[');
          dictionaries = dictionary ? 1 : 0;
          continue;
        }
        case ContentTokenKind::kArrayClose:
        case ContentTokenKind::kDictClose:
          walk.closing();
          break;
        case ContentTokenKind::kNumber:
          walk.number(lexer.text(token));
          break;
        case ContentTokenKind::kName:
        case ContentTokenKind::kString:
        case ContentTokenKind::kHexString:
          walk.operand();
          break;
        case ContentTokenKind::kStray:
          walk.stray();
          break;
        case ContentTokenKind::kInlineImage:
          walk.operator_done();
          break;
        case ContentTokenKind::kKeyword:
          walk.keyword(token, lexer.text(token));
          break;
        case ContentTokenKind::kEnd:
          break;
      }
    }
    if (token.closed) continue;
    // Only the last token can run to the end unclosed.
    if (token.kind == ContentTokenKind::kHexString) {
      open.hex_string = true;
    } else if (token.kind == ContentTokenKind::kInlineImage) {
      open.inline_image = true;
    } else if (token.kind == ContentTokenKind::kString) {
      open_string(data, token, open);
    }
  }
  // After the last token only white space and comments stand: is the last of them a comment
  // that no line end closes?
  for (size_t i = last_end; i < size; ++i) {
    if (data[i] != '%') continue;
    while (i < size && data[i] != '\r' && data[i] != '\n') ++i;
    open.comment = i == size;
  }
  return end;
}

std::string closing_bytes(const ContentOpenAtEnd& open) {
  std::string out;
  if (open.comment) out += '\n';
  if (open.string_escape) out += ' ';
  out.append(open.string_depth, ')');
  if (open.hex_string) out += '>';
  for (size_t i = open.containers.size(); i > 0; --i) {
    out += open.containers[i - 1] == '<' ? ">>" : "]";
  }
  return out;
}

}  // namespace KorExtract
