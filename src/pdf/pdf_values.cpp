/*
 * Tokenizes PDF value text and reads values, dictionary entries and array items from it, all as
 * byte offsets into the text. PdfLexer::next splits the text into tokens, and value_from turns a
 * token into a value: it joins "num gen R" into one reference and passes over a whole array or
 * dictionary through container. walk_dict_entries and for_each_array_item are built on that pair,
 * and the find functions choose entries by their decoded key. Once a string has no end, the lexer
 * stops reading strings for the rest of the text. Values record that state (strings_on), so a
 * later walk that starts at a value's offset resumes with the same rule.
 */
#include "pdf/pdf_values.h"

#include <climits>

#include "pdf/byte_classes.h"
#include "pdf/pdf_name.h"

namespace KorExtract {
namespace {

enum ByteClass : uint8_t { kRegular, kSpace, kDelimiter };

// The value reader's white space is the shared table's value space (NUL and VT included).
uint8_t byte_class(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_value_space(b) ? kSpace : is_pdf_delimiter(b) ? kDelimiter : kRegular;
}

// A word starting with a digit, a sign or a dot counts as a number; any other word, such as
// "true", "null" or "R", counts as a keyword.
bool is_number_start(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

// An optional sign, then one or more digits and nothing else; on false, value is left untouched.
// Digits stop accumulating once v passes INT_MAX, so "99999999999" yields 9999999999 without
// overflowing, and callers range-check the result.
bool pdf_integer_word(std::string_view word, long long& value) {
  size_t i = 0;
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    i = 1;
  }
  // An empty word, or a lone "+" or "-", is no integer.
  if (i == word.size()) return false;
  long long v = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    if (v <= INT_MAX) v = v * 10 + (word[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

// A comment runs up to a CR or LF, which the next pass of the loop then skips as white space.
void PdfLexer::skip_space() {
  const size_t n = text_.size();
  while (pos_ < n) {
    const char c = text_[pos_];
    if (byte_class(c) == kSpace) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < n && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    } else {
      return;
    }
  }
}

// pos is the opening "(". Nesting is counted, and a backslash skips the byte after it, so "\(" and
// "\)" do not count. For "(a(b)c)" the depth goes 1, 2, 1, 0, and the result is 7, one past the
// matching ")". An unclosed string gives npos.
size_t PdfLexer::literal_string_end(size_t pos) const {
  int64_t depth = 0;
  for (size_t i = pos; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c == '\\') {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// A word is a run of regular bytes, and a name is its slash plus the regular bytes after it, so a
// bare "/" is a one-byte name. Strings are read whole, so brackets inside them never reach the
// callers.
PdfToken PdfLexer::next() {
  skip_space();
  const size_t n = text_.size();
  PdfToken tok;
  tok.begin = pos_;
  // At the end of the text the token both begins and ends at the text's size.
  if (pos_ >= n) {
    tok.begin = tok.end = n;
    return tok;
  }
  const char c = text_[pos_];
  if (byte_class(c) == kRegular) {
    size_t i = pos_ + 1;
    while (i < n && byte_class(text_[i]) == kRegular) ++i;
    tok.kind = PdfTokenKind::kWord;
    tok.end = pos_ = i;
    return tok;
  }
  // Any byte that begins no token below stays a one-byte stray, e.g. a lone ">" or "{", or "(" and
  // "<" once strings are off.
  tok.kind = PdfTokenKind::kStray;
  tok.end = pos_ + 1;
  switch (c) {
    case '/': {
      size_t i = pos_ + 1;
      while (i < n && byte_class(text_[i]) == kRegular) ++i;
      tok.kind = PdfTokenKind::kName;
      tok.end = i;
      break;
    }
    case '[':
      tok.kind = PdfTokenKind::kArrayOpen;
      break;
    case ']':
      tok.kind = PdfTokenKind::kArrayClose;
      break;
    case '<':
      if (pos_ + 1 < n && text_[pos_ + 1] == '<') {
        tok.kind = PdfTokenKind::kDictOpen;
        tok.end = pos_ + 2;
      } else if (strings_on_) {
        // A hex string runs to the first ">". Without one, strings are switched off for this
        // lexer, so this "<" and every later "(" or "<" are read as stray bytes.
        const size_t close = text_.find('>', pos_ + 1);
        if (close == std::string_view::npos) {
          strings_on_ = false;
        } else {
          tok.kind = PdfTokenKind::kHexString;
          tok.end = close + 1;
        }
      }
      break;
    case '>':
      if (pos_ + 1 < n && text_[pos_ + 1] == '>') {
        tok.kind = PdfTokenKind::kDictClose;
        tok.end = pos_ + 2;
      }
      break;
    case '(':
      if (strings_on_) {
        const size_t close = literal_string_end(pos_);
        if (close == std::string_view::npos) {
          strings_on_ = false;
        } else {
          tok.kind = PdfTokenKind::kString;
          tok.end = close;
        }
      }
      break;
    default:
      break;
  }
  pos_ = tok.end;
  return tok;
}

// Passes over a whole container with a stack of open kinds. A close pops every container opened
// inside the innermost one of its kind, so "[ << /A 1 ]" ends closed just after "]". The end of
// the text leaves the value unclosed, ending there.
PdfValue PdfLexer::container(const PdfToken& open, PdfTokenKind outer_close) {
  PdfValue value;
  value.strings_on = strings_on_;
  value.kind = open.kind == PdfTokenKind::kDictOpen ? PdfValueKind::kDict : PdfValueKind::kArray;
  value.begin = open.begin;
  value.closed = false;
  // The kinds of the containers open, innermost last; an explicit stack, not recursion, so
  // that any depth costs memory, never the call stack.
  std::string open_kinds(1, open.kind == PdfTokenKind::kDictOpen ? 'd' : 'a');
  size_t dicts = open_kinds[0] == 'd' ? 1 : 0;
  size_t arrays = 1 - dicts;
  const size_t n = text_.size();
  for (;;) {
    // Words, names and white space open and close nothing: their bytes are passed over
    // without building tokens (a name's slash is its only delimiter). Every key looked up
    // passes over the values around it, the largest arrays of a file among them: with the
    // last entry of a key counting, extraction of freeculture.pdf took 1,297M instructions
    // token by token and takes 1,272M so (callgrind, kor_extract_digest).
    while (pos_ < n && (!is_pdf_delimiter(static_cast<unsigned char>(text_[pos_])) ||
                        text_[pos_] == '/')) {
      ++pos_;
    }
    // next reads strings whole, so brackets inside a string open and close nothing.
    const PdfToken tok = next();
    char closes = 0;
    switch (tok.kind) {
      case PdfTokenKind::kEnd:
        value.end = tok.begin;
        return value;
      case PdfTokenKind::kDictOpen:
        open_kinds.push_back('d');
        ++dicts;
        continue;
      case PdfTokenKind::kArrayOpen:
        open_kinds.push_back('a');
        ++arrays;
        continue;
      case PdfTokenKind::kDictClose:
        closes = 'd';
        break;
      case PdfTokenKind::kArrayClose:
        closes = 'a';
        break;
      default:
        continue;
    }
    // No container of this kind is open. If the close is the one that ends the enclosing
    // container, e.g. ">>" after "[1 2" read as a dictionary's value, the value ends before it and
    // pos_ is set back, so the dictionary's walk still sees its ">>". Any other close is passed
    // over.
    if ((closes == 'd' ? dicts : arrays) == 0) {
      if (tok.kind != outer_close) continue;  // closes nothing
      // It closes what holds this value: the value ends before it.
      pos_ = tok.begin;
      value.end = tok.begin;
      return value;
    }
    // Pops up to and including the innermost open container of the closing kind.
    for (;;) {
      const char kind = open_kinds.back();
      open_kinds.pop_back();
      --(kind == 'd' ? dicts : arrays);
      if (kind == closes) break;
    }
    if (open_kinds.empty()) {
      value.end = tok.end;
      value.closed = true;
      return value;
    }
  }
}

// After an integer word, two tokens are read ahead. If they are an integer and "R", all three
// words become one reference: "12 0 R" gives ref_num 12 and ref_gen 0. Otherwise pos_ is set back
// to just after the integer, so "12 0 obj" reads as the number 12 alone.
PdfValue PdfLexer::value_from(const PdfToken& tok, PdfTokenKind outer_close) {
  PdfValue value;
  value.begin = tok.begin;
  value.end = tok.end;
  value.strings_on = strings_on_;
  switch (tok.kind) {
    case PdfTokenKind::kWord: {
      const std::string_view word = text_.substr(tok.begin, tok.end - tok.begin);
      // A word token holds at least one byte, so word[0] exists.
      value.kind = is_number_start(word[0]) ? PdfValueKind::kNumber : PdfValueKind::kKeyword;
      long long num = 0;
      if (!pdf_integer_word(word, num)) return value;
      const size_t after = pos_;
      const PdfToken gen_tok = next();
      long long gen = 0;
      if (gen_tok.kind == PdfTokenKind::kWord &&
          pdf_integer_word(text_.substr(gen_tok.begin, gen_tok.end - gen_tok.begin), gen)) {
        const PdfToken r = next();
        if (r.kind == PdfTokenKind::kWord && r.end - r.begin == 1 && text_[r.begin] == 'R') {
          value.kind = PdfValueKind::kReference;
          value.end = r.end;
          // "0 0 R" is still a reference but sets no ref_num, and a generation above INT_MAX is
          // clamped to INT_MAX.
          if (num >= 1 && num <= INT_MAX && gen >= 0) {
            value.ref_num = static_cast<int>(num);
            value.ref_gen = gen > INT_MAX ? INT_MAX : static_cast<int>(gen);
          }
          return value;
        }
      }
      pos_ = after;
      return value;
    }
    case PdfTokenKind::kName:
      value.kind = PdfValueKind::kName;
      return value;
    case PdfTokenKind::kString:
      value.kind = PdfValueKind::kString;
      return value;
    case PdfTokenKind::kHexString:
      value.kind = PdfValueKind::kHexString;
      return value;
    case PdfTokenKind::kDictOpen:
    case PdfTokenKind::kArrayOpen:
      return container(tok, outer_close);
    default:
      return value;  // kNone
  }
}

// True only when the whole text is exactly one value. Brackets must nest and match, each
// dictionary key must be a name followed by a value, no stray byte may appear, and only white
// space or comments may follow the value. "<< /A 1 /B >>" fails because ">>" comes while /B still
// awaits its value.
bool reads_as_one_value(std::string_view text) {
  PdfLexer lexer(text);
  const PdfToken first = lexer.next();
  // The containers open, innermost last: 'k' a dictionary awaiting a key, 'v' one awaiting the
  // value of its key, 'a' an array. An explicit stack, so that depth costs no call stack.
  std::string open;
  if (first.kind == PdfTokenKind::kDictOpen) {
    open = "k";
  } else if (first.kind == PdfTokenKind::kArrayOpen) {
    open = "a";
  } else if (!lexer.value_from(first).found()) {
    return false;
  }
  while (!open.empty()) {
    const PdfToken tok = lexer.next();
    char& top = open.back();
    if (tok.kind == PdfTokenKind::kDictClose || tok.kind == PdfTokenKind::kArrayClose) {
      if (top != (tok.kind == PdfTokenKind::kDictClose ? 'k' : 'a')) return false;
      open.pop_back();
      if (!open.empty() && open.back() == 'v') open.back() = 'k';
      continue;
    }
    if (tok.kind == PdfTokenKind::kEnd || tok.kind == PdfTokenKind::kStray) return false;
    // In a dictionary awaiting a key, anything but a name fails.
    if (top == 'k') {
      if (tok.kind != PdfTokenKind::kName) return false;
      top = 'v';
      continue;
    }
    // The parent's key now has its value; a container is pushed on top of it.
    if (top == 'v') top = 'k';
    if (tok.kind == PdfTokenKind::kDictOpen) {
      open.push_back('k');
    } else if (tok.kind == PdfTokenKind::kArrayOpen) {
      open.push_back('a');
    } else if (tok.kind == PdfTokenKind::kWord) {
      // Reading the word as a value makes "1 0 R" consume all three of its words, not one.
      lexer.value_from(tok);  // a reference takes its three words
    }
  }
  // Any token after the value means the text holds more than one value.
  return lexer.next().kind == PdfTokenKind::kEnd;
}

bool reads_as_one_dictionary(std::string_view text) {
  return PdfLexer(text).next().kind == PdfTokenKind::kDictOpen && reads_as_one_value(text);
}

// A leading slash on key is dropped. Decoding happens only on a side that holds a "#", so "F#6d0"
// matches "Fm0" and the common case compares bytes directly.
bool pdf_name_is(std::string_view raw, std::string_view key) {
  if (!key.empty() && key[0] == '/') key.remove_prefix(1);
  const bool raw_escaped = name_has_escapes(raw);
  const bool key_escaped = name_has_escapes(key);
  if (!raw_escaped && !key_escaped) return raw == key;
  const std::string decoded_raw = raw_escaped ? decode_pdf_name(raw) : std::string(raw);
  return key_escaped ? decoded_raw == decode_pdf_name(key) : decoded_raw == key;
}

namespace {

// The walks themselves, for any visitor: find_dict_entry, on every key look-up, calls its
// own directly.
template <class Visit>
PdfValue walk_dict_entries(std::string_view text, Visit&& visit, size_t pos, bool strings_on) {
  // When the first token is not "<<", the text is walked as a bare run of entries: the result is
  // not marked a dictionary and is never closed.
  PdfLexer lex(text, pos, strings_on);
  PdfValue dict;
  PdfToken tok = lex.next();
  dict.begin = tok.begin;
  dict.closed = false;
  dict.strings_on = strings_on;
  if (tok.kind == PdfTokenKind::kDictOpen) {
    dict.kind = PdfValueKind::kDict;
  } else {
    // Steps back so that this first token is read as a key.
    lex.seek(tok.begin);
  }
  for (;;) {
    tok = lex.next();
    if (tok.kind == PdfTokenKind::kEnd) {
      dict.end = tok.begin;
      return dict;
    }
    if (tok.kind == PdfTokenKind::kDictClose) {
      dict.end = tok.end;
      dict.closed = dict.kind == PdfValueKind::kDict;
      return dict;
    }
    if (tok.kind != PdfTokenKind::kName) {
      // Not a key: a stray byte, or a value where a key belongs.
      if (tok.kind != PdfTokenKind::kStray && tok.kind != PdfTokenKind::kArrayClose) {
        lex.value_from(tok, PdfTokenKind::kDictClose);
      }
      continue;
    }
    PdfDictEntry entry;
    entry.key_begin = tok.begin;
    entry.key_end = tok.end;
    const PdfToken value = lex.next();
    // A key with nothing after it gets an empty value at that offset, and the ">>" or end is left
    // for the loop to read.
    if (value.kind == PdfTokenKind::kDictClose || value.kind == PdfTokenKind::kEnd) {
      lex.seek(value.begin);
      entry.value.begin = entry.value.end = value.begin;
    } else {
      entry.value = lex.value_from(value, PdfTokenKind::kDictClose);
    }
    // When visit returns false, the walk stops and the result ends where that entry's value ends.
    if (!visit(static_cast<const PdfDictEntry&>(entry))) {
      dict.end = entry.value.end;
      return dict;
    }
  }
}

}  // namespace

PdfValue for_each_dict_entry(std::string_view text,
                             const std::function<bool(const PdfDictEntry&)>& visit) {
  // Walks from the start of the text with strings read.
  return walk_dict_entries(text, visit, 0, true);
}

PdfValue for_each_dict_entry(std::string_view text, const PdfValue& dict,
                             const std::function<bool(const PdfDictEntry&)>& visit) {
  // Resumes at dict's offset with the string rule in force there.
  return walk_dict_entries(text, visit, dict.begin, dict.strings_on);
}

PdfValue for_each_array_item(std::string_view text, const PdfValue& start,
                             const std::function<bool(const PdfValue&)>& visit) {
  // start must sit at a "["; otherwise the result is an empty value at the first token found.
  PdfLexer lex(text, start.begin, start.strings_on);
  PdfValue array;
  array.strings_on = start.strings_on;
  PdfToken tok = lex.next();
  array.begin = tok.begin;
  if (tok.kind != PdfTokenKind::kArrayOpen) {
    array.end = tok.begin;
    return array;
  }
  array.kind = PdfValueKind::kArray;
  array.closed = false;
  for (;;) {
    tok = lex.next();
    switch (tok.kind) {
      case PdfTokenKind::kEnd:
      // A ">>" ends the array unclosed, before it, leaving that ">>" to whatever holds the array.
      case PdfTokenKind::kDictClose:  // closes what holds the array
        array.end = tok.begin;
        return array;
      case PdfTokenKind::kArrayClose:
        array.end = tok.end;
        array.closed = true;
        return array;
      case PdfTokenKind::kStray:
        continue;
      default:
        break;
    }
    // Items are read with "]" as the outer close, so an unclosed dictionary inside the array stops
    // at the array's "]".
    const PdfValue item = lex.value_from(tok, PdfTokenKind::kArrayClose);
    if (!visit(item)) {
      array.end = item.end;
      return array;
    }
  }
}

namespace {

// A key written twice: the last entry wins, as every reader of ours and the peers' take it.
std::optional<PdfDictEntry> find_entry(std::string_view text, std::string_view key, size_t pos,
                                       bool strings_on) {
  // Every entry is visited and each match overwrites the last, so a key written twice yields its
  // final entry.
  std::optional<PdfDictEntry> found;
  walk_dict_entries(
      text,
      [&](const PdfDictEntry& entry) {
        if (pdf_name_is(entry.raw_key(text), key)) found = entry;
        return true;
      },
      pos, strings_on);
  return found;
}

}  // namespace

std::optional<PdfDictEntry> find_dict_entry(std::string_view text, std::string_view key) {
  return find_entry(text, key, 0, true);
}

std::optional<PdfDictEntry> find_dict_entry(std::string_view text, const PdfValue& dict,
                                            std::string_view key) {
  return find_entry(text, key, dict.begin, dict.strings_on);
}

// Every entry with the key, in text order.
std::vector<PdfDictEntry> find_dict_entries(std::string_view text, std::string_view key) {
  std::vector<PdfDictEntry> found;
  walk_dict_entries(
      text,
      [&](const PdfDictEntry& entry) {
        if (pdf_name_is(entry.raw_key(text), key)) found.push_back(entry);
        return true;
      },
      0, true);
  return found;
}

PdfValue read_pdf_value(std::string_view text, size_t pos) {
  PdfLexer lex(text, pos);
  return lex.read_value();
}

namespace {

// Scans token by token for the first container of the given kind, including one nested inside
// another: first_dict("[ << >> ]") finds the "<<", because the "[" is a single token that the scan
// steps past. When there is none, the result is an empty value at the text's end.
PdfValue first_container(std::string_view text, PdfTokenKind kind) {
  PdfLexer lex(text);
  for (PdfToken tok = lex.next(); tok.kind != PdfTokenKind::kEnd; tok = lex.next()) {
    if (tok.kind == kind) return lex.value_from(tok);
  }
  return PdfValue{PdfValueKind::kNone, text.size(), text.size()};
}

}  // namespace

PdfValue first_dict(std::string_view text) {
  return first_container(text, PdfTokenKind::kDictOpen);
}

PdfValue first_array(std::string_view text) {
  return first_container(text, PdfTokenKind::kArrayOpen);
}

}  // namespace KorExtract
