#include "extract/graphics_state_depth.h"

#include <array>
#include <cstring>

#include "extract/content_lexer.h"
#include "pdf/byte_classes.h"

namespace KorExtract {

namespace {

// The count runs over every page's content before text is added to it, so it reads the
// content at the speed of the inflater that decoded it: one pass over the bytes with a class
// table, where the operand lexer builds every number, string and array it meets (five times
// the time on pgfmanual). What it passes over is exactly what that lexer reads as one operand.
enum ByteClass : uint8_t { kRegular, kSpace, kDelimiter };

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    classes[static_cast<size_t>(c)] =
        is_pdf_space(byte) ? kSpace : is_pdf_delimiter(byte) ? kDelimiter : kRegular;
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = make_classes();

bool is_regular(uint8_t c) { return kClasses[c] == kRegular; }

class Scanner {
 public:
  explicit Scanner(const std::vector<uint8_t>& content)
      : content_(content), data_(content.data()), size_(content.size()) {}

  GraphicsStateBalance run() {
    GraphicsStateBalance balance;
    while (pos_ < size_) {
      const uint8_t c = data_[pos_];
      switch (kClasses[c]) {
        case kSpace:
          ++pos_;
          break;
        case kRegular:
          if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            skip_number();
          } else {
            operator_keyword(balance);
          }
          break;
        default:
          if (c == '[') {
            skip_array();
          } else if (!skip_delimited()) {
            ++pos_;  // a stray ")", ">", "]", "{" or "}"
          }
      }
    }
    return balance;
  }

 private:
  void operator_keyword(GraphicsStateBalance& balance) {
    const size_t start = pos_;
    while (pos_ < size_ && is_regular(data_[pos_])) ++pos_;
    const size_t length = pos_ - start;
    if (length == 1 && data_[start] == 'q') {
      ++balance.left_open;
    } else if (length == 1 && data_[start] == 'Q') {
      if (balance.left_open > 0) {
        --balance.left_open;
      } else {
        ++balance.unmatched_restores;
      }
    } else if (length == 2 && data_[start] == 'B' && data_[start + 1] == 'I') {
      skip_inline_image(content_, pos_);  // rare: the lexer's own reading of its data
    }
  }

  // A sign, then digits and points: what follows them starts the next token ("1q" is a
  // number and the operator q).
  void skip_number() {
    if (data_[pos_] == '+' || data_[pos_] == '-') ++pos_;
    while (pos_ < size_ && ((data_[pos_] >= '0' && data_[pos_] <= '9') || data_[pos_] == '.')) {
      ++pos_;
    }
  }

  // A comment, a string, a dictionary or a name at pos_; false for another delimiter.
  bool skip_delimited() {
    switch (data_[pos_]) {
      case '%':
        while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
        return true;
      case '(':
        skip_literal_string();
        return true;
      case '<':
        if (pos_ + 1 < size_ && data_[pos_ + 1] == '<') {
          skip_dictionary();
        } else {
          skip_hex_string();
        }
        return true;
      case '/':
        ++pos_;
        while (pos_ < size_ && is_regular(data_[pos_])) ++pos_;
        return true;
      default:
        return false;
    }
  }

  // Balanced parentheses nest; a backslash takes the byte after it.
  void skip_literal_string() {
    ++pos_;
    size_t depth = 1;
    while (pos_ < size_) {
      const uint8_t c = data_[pos_++];
      if (c == '\\') {
        if (pos_ < size_) ++pos_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return;
      }
    }
  }

  void skip_hex_string() {
    const void* end = pos_ + 1 < size_ ? std::memchr(data_ + pos_ + 1, '>', size_ - pos_ - 1)
                                       : nullptr;
    pos_ = end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data_) + 1
                          : size_;
  }

  // To the matching ">>", over strings and comments; one that never closes takes the rest
  // of the content, as it does for the lexer.
  void skip_dictionary() {
    pos_ += 2;
    size_t depth = 1;
    while (pos_ < size_) {
      const uint8_t c = data_[pos_];
      const bool doubled = pos_ + 1 < size_ && data_[pos_ + 1] == c;
      if (c == '%') {
        while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else if (c == '(') {
        skip_literal_string();
      } else if (c == '<' && doubled) {
        ++depth;
        pos_ += 2;
      } else if (c == '<') {
        skip_hex_string();
      } else if (c == '>' && doubled) {
        pos_ += 2;
        if (--depth == 0) return;
      } else {
        ++pos_;
      }
    }
  }

  // To the matching "]" or the end: nested arrays, strings, dictionaries and comments are
  // passed over whole, and every other byte alone, so no keyword inside counts.
  void skip_array() {
    ++pos_;
    size_t depth = 1;
    while (pos_ < size_) {
      const uint8_t c = data_[pos_];
      if (c == '[') {
        ++depth;
        ++pos_;
      } else if (c == ']') {
        ++pos_;
        if (--depth == 0) return;
      } else if (kClasses[c] != kDelimiter || !skip_delimited()) {
        ++pos_;
      }
    }
  }

  const std::vector<uint8_t>& content_;
  const uint8_t* data_;
  const size_t size_;
  size_t pos_ = 0;
};

}  // namespace

GraphicsStateBalance graphics_state_balance(const std::vector<uint8_t>& content) {
  return Scanner(content).run();
}

}  // namespace KorExtract
