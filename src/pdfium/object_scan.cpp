#include "pdfium/object_scan.h"

#include <string_view>

#include "pdf/byte_classes.h"

namespace KvFpdf {
namespace {

// Deeper values are left to the library's parser.
constexpr int kMaxScanDepth = 32;
// Longer integers are left to it too: it may read them as reals, which changes what "R"
// after them means.
constexpr size_t kMaxIntegerDigits = 9;

enum class Kind {
  bad,  // anything the scan does not read as the library would: give up
  open_dict,
  close_dict,
  open_array,
  close_array,
  name,
  simple,  // string, real, true, false, null
  integer,
  ref,      // the keyword R
  keyword,  // obj, endobj, stream and the like
};

struct Token {
  Kind kind = Kind::bad;
  std::string_view text;  // of a name (without "/"), an integer or a keyword
  bool is_unsigned = false;
};

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int to_int(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A regular token as a number: an optional sign, then digits with at most one point.
Kind number_kind(std::string_view text) {
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  size_t digits = 0, points = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      ++points;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return Kind::bad;
    }
  }
  if (digits == 0 || points > 1) return Kind::bad;
  if (points == 1) return Kind::simple;
  return digits <= kMaxIntegerDigits ? Kind::integer : Kind::bad;
}

class Scanner {
 public:
  Scanner(const unsigned char* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}

  size_t pos() const { return pos_; }

  Token next() {
    skip_white();
    Token token;
    if (pos_ >= size_) return token;
    const unsigned char c = data_[pos_];
    switch (c) {
      case '<':
        if (pos_ + 1 < size_ && data_[pos_ + 1] == '<') {
          pos_ += 2;
          token.kind = Kind::open_dict;
        } else {
          token.kind = skip_hex_string() ? Kind::simple : Kind::bad;
        }
        return token;
      case '>':
        if (pos_ + 1 < size_ && data_[pos_ + 1] == '>') {
          pos_ += 2;
          token.kind = Kind::close_dict;
        }
        return token;
      case '[':
        ++pos_;
        token.kind = Kind::open_array;
        return token;
      case ']':
        ++pos_;
        token.kind = Kind::close_array;
        return token;
      case '(':
        token.kind = skip_literal_string() ? Kind::simple : Kind::bad;
        return token;
      case '/':
        ++pos_;
        token.kind = Kind::name;
        token.text = regular();
        return token;
      default:
        break;
    }
    if (KorExtract::is_pdf_delimiter(c)) return token;  // ) { }
    // Unsigned integers first: width arrays are thousands of them.
    const size_t start = pos_;
    while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
    if (pos_ > start && pos_ - start <= kMaxIntegerDigits &&
        (pos_ == size_ || KorExtract::is_pdf_space(data_[pos_]) ||
         (KorExtract::is_pdf_delimiter(data_[pos_])))) {
      token.kind = Kind::integer;
      token.is_unsigned = true;
      token.text = {reinterpret_cast<const char*>(data_) + start, pos_ - start};
      return token;
    }
    pos_ = start;
    token.text = regular();
    if (token.text == "true" || token.text == "false" || token.text == "null") {
      token.kind = Kind::simple;
    } else if (token.text == "R") {
      token.kind = Kind::ref;
    } else if ((token.text[0] >= '0' && token.text[0] <= '9') || token.text[0] == '+' ||
               token.text[0] == '-' || token.text[0] == '.') {
      token.kind = number_kind(token.text);
      token.is_unsigned = all_digits(token.text);
    } else {
      token.kind = Kind::keyword;
    }
    return token;
  }

  // The stream data start after "stream" and one line end.
  size_t stream_data() const {
    if (pos_ < size_ && data_[pos_] == '\n') return pos_ + 1;
    if (pos_ + 1 < size_ && data_[pos_] == '\r' && data_[pos_ + 1] == '\n') return pos_ + 2;
    return 0;
  }

 private:
  void skip_white() {
    while (pos_ < size_) {
      if (KorExtract::is_pdf_space(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '%') {
        while (pos_ < size_ && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::string_view regular() {
    const size_t start = pos_;
    while (pos_ < size_ && !KorExtract::is_pdf_space(data_[pos_]) &&
           !KorExtract::is_pdf_delimiter(data_[pos_])) {
      ++pos_;
    }
    return {reinterpret_cast<const char*>(data_) + start, pos_ - start};
  }

  bool skip_hex_string() {
    for (++pos_; pos_ < size_; ++pos_) {
      const unsigned char c = data_[pos_];
      if (c == '>') {
        ++pos_;
        return true;
      }
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && !KorExtract::is_pdf_space(c)) return false;
    }
    return false;
  }

  bool skip_literal_string() {
    int depth = 0;
    while (pos_ < size_) {
      const unsigned char c = data_[pos_++];
      if (c == '\\') {
        ++pos_;  // the escaped byte never opens or closes
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return true;
      }
    }
    return false;
  }

  const unsigned char* data_;
  size_t size_;
  size_t pos_;
};

// The entries of the object's own dictionary that the save looks at.
struct TopEntries {
  bool has_type = false;
  bool has_length = false;
  ScannedObject* object = nullptr;
};

bool skip_container(Scanner& scanner, bool dict, int depth, TopEntries* top);

// A value opening with token: a container is skipped whole.
bool skip_value_start(Scanner& scanner, const Token& token, int depth) {
  if (token.kind == Kind::open_dict || token.kind == Kind::open_array) {
    return depth < kMaxScanDepth &&
           skip_container(scanner, token.kind == Kind::open_dict, depth + 1, nullptr);
  }
  return token.kind == Kind::name || token.kind == Kind::simple;
}

bool skip_array(Scanner& scanner, int depth) {
  int integers = 0;  // unsigned integers just before, which "R" makes a reference
  while (true) {
    const Token token = scanner.next();
    if (token.kind == Kind::close_array) return true;
    if (token.kind == Kind::integer) {
      integers = token.is_unsigned ? (integers < 2 ? integers + 1 : 2) : 0;
      continue;
    }
    if (token.kind == Kind::ref) {
      if (integers != 2) return false;
      integers = 0;
      continue;
    }
    integers = 0;
    if (!skip_value_start(scanner, token, depth)) return false;
  }
}

// One entry's value whose first token is value; after, the token that follows the value
// (the next key or the end) when the value was an integer, which needs one token of look
// ahead. A top-level /Type or /Length is read into top.
bool read_entry_value(Scanner& scanner, std::string_view key, Token value, int depth,
                      TopEntries* top, Token& after, bool& have_after) {
  have_after = false;
  const bool type = top != nullptr && key == "Type";
  const bool length = top != nullptr && key == "Length";
  if (type || length) {
    bool& seen = type ? top->has_type : top->has_length;
    if (seen) return false;  // which of two the parser keeps is its own choice
    seen = true;
  }
  if (value.kind != Kind::integer) {
    if (length) return false;
    if (type && value.kind == Kind::name) {
      if (value.text.find('#') != std::string_view::npos) return false;
      top->object->xref_stream = value.text == "XRef";
      top->object->object_stream = value.text == "ObjStm";
    }
    return skip_value_start(scanner, value, depth);
  }
  after = scanner.next();
  if (after.kind == Kind::name || after.kind == Kind::close_dict) {
    have_after = true;
    if (length) {
      if (!value.is_unsigned) return false;
      top->object->length = to_int(value.text);
    }
    return true;
  }
  // "N G R"; the library resolves a reference of /Type or /Length.
  if (after.kind != Kind::integer || !value.is_unsigned || !after.is_unsigned) return false;
  return scanner.next().kind == Kind::ref && !type && !length;
}

bool skip_dict(Scanner& scanner, int depth, TopEntries* top) {
  Token key = scanner.next();
  while (true) {
    if (key.kind == Kind::close_dict) return true;
    if (key.kind != Kind::name) return false;
    if (top != nullptr && (key.text.find('#') != std::string_view::npos ||
                           key.text == "Linearized")) {
      return false;
    }
    Token after;
    bool have_after = false;
    if (!read_entry_value(scanner, key.text, scanner.next(), depth, top, after, have_after)) {
      return false;
    }
    key = have_after ? after : scanner.next();
  }
}

bool skip_container(Scanner& scanner, bool dict, int depth, TopEntries* top) {
  return dict ? skip_dict(scanner, depth, top) : skip_array(scanner, depth);
}

bool read_unsigned(Scanner& scanner, int& out) {
  const Token token = scanner.next();
  if (token.kind != Kind::integer || !token.is_unsigned) return false;
  out = to_int(token.text);
  return true;
}

}  // namespace

std::optional<ScannedObject> scan_plain_object(const unsigned char* data, size_t size,
                                               size_t offset) {
  if (offset >= size) return std::nullopt;
  Scanner scanner(data, size, offset);
  ScannedObject object;
  if (!read_unsigned(scanner, object.num) || !read_unsigned(scanner, object.gen)) {
    return std::nullopt;
  }
  Token token = scanner.next();
  if (token.kind != Kind::keyword || token.text != "obj") return std::nullopt;
  token = scanner.next();
  const bool dict = token.kind == Kind::open_dict;
  if (dict) {
    TopEntries top{false, false, &object};
    if (!skip_dict(scanner, 1, &top)) return std::nullopt;
  } else if (token.kind == Kind::open_array) {
    if (!skip_array(scanner, 1)) return std::nullopt;
  } else if (token.kind != Kind::integer) {
    return std::nullopt;
  }
  token = scanner.next();
  if (token.kind != Kind::keyword) return std::nullopt;
  if (token.text == "endobj") {
    object.end = scanner.pos();
    return object;
  }
  if (token.text == "stream" && dict) {
    object.stream_data = scanner.stream_data();
    if (object.stream_data != 0) return object;
  }
  return std::nullopt;
}

}  // namespace KvFpdf
