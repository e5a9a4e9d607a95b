// The one reader of PDF values in text: dictionaries, arrays, references, names, strings,
// numbers and keywords. White space (NUL included) and comments may stand between any two
// tokens. Every value comes with its byte span, so that the readers and the writers that cut
// or blank text in place agree on where each entry lies.
//
// It reads damaged text the way balanced bracket counting would: a closing bracket closes the
// nearest open container of its kind and every container opened inside it; one with no such
// container open ends the value before it when it closes what holds the value, and is passed
// over otherwise; a string that never closes is taken as plain bytes from there on (so a stray
// "(" costs one pass, never one per byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KorExtract {

enum class PdfTokenKind : uint8_t {
  kEnd,        // nothing left
  kWord,       // a run of regular bytes: a number or a keyword (true, null, R, obj, ...)
  kName,       // "/" and the regular bytes after it
  kString,     // "(...)"
  kHexString,  // "<...>"
  kDictOpen,
  kDictClose,
  kArrayOpen,
  kArrayClose,
  kStray,  // a byte that starts no token: ")", a lone ">", a brace, an unclosed string's opener
};

struct PdfToken {
  PdfTokenKind kind = PdfTokenKind::kEnd;
  size_t begin = 0;
  size_t end = 0;
};

enum class PdfValueKind : uint8_t {
  kNone,  // no value: the end of the text, a closing bracket or a stray byte
  kNumber,
  kReference,  // "N G R"
  kName,
  kString,
  kHexString,
  kArray,
  kDict,
  kKeyword,
};

struct PdfValue {
  PdfValueKind kind = PdfValueKind::kNone;
  size_t begin = 0;  // first byte (for kNone: where a value was looked for, after white space)
  size_t end = 0;    // one past the last byte
  bool closed = true;  // an array or dictionary reached its own closing bracket
  // Strings were still read as strings where the value began: a walk of the value's inside
  // starts with this, so that it reads the value as the reader that found it did.
  bool strings_on = true;
  int ref_num = 0;  // a reference's object number when it is 1 or more and fits, else 0
  int ref_gen = 0;

  bool found() const { return kind != PdfValueKind::kNone; }
  std::string_view text_in(std::string_view text) const {
    return text.substr(begin, end - begin);
  }
};

struct PdfDictEntry {
  size_t key_begin = 0;  // the key's "/"
  size_t key_end = 0;    // past the key's last byte
  PdfValue value;        // kNone when nothing follows the key before the dictionary ends

  // The key's bytes without the slash, as written (escapes not decoded).
  std::string_view raw_key(std::string_view text) const {
    return text.substr(key_begin + 1, key_end - key_begin - 1);
  }
};

// The integer a word holds: an optional sign and digits only; saturated beyond the range of
// int, so that a caller that checks the range refuses it.
bool pdf_integer_word(std::string_view word, long long& value);

class PdfLexer {
 public:
  explicit PdfLexer(std::string_view text, size_t pos = 0, bool strings_on = true)
      : text_(text), pos_(pos), strings_on_(strings_on) {}

  // The next token after white space and comments; the position moves past it.
  PdfToken next();
  // The value that tok, just read, starts; the position moves past the value. outer_close is
  // the closing bracket of what holds the value (kDictClose, kArrayClose), kEnd for nothing.
  PdfValue value_from(const PdfToken& tok, PdfTokenKind outer_close = PdfTokenKind::kEnd);
  PdfValue read_value() { return value_from(next()); }
  // Past white space and comments.
  void skip_space();

  size_t pos() const { return pos_; }
  void seek(size_t pos) { pos_ = pos; }
  std::string_view text() const { return text_; }

 private:
  PdfValue container(const PdfToken& open, PdfTokenKind outer_close);
  size_t literal_string_end(size_t pos) const;

  std::string_view text_;
  size_t pos_;
  bool strings_on_;
};

// Whether the name's raw bytes (no slash) name key (with or without its slash): both are
// compared with their #xx escapes decoded.
bool pdf_name_is(std::string_view raw, std::string_view key);

// Calls visit for each entry of the dictionary that text begins with (after white space and
// comments), in order, until visit returns false; a text that does not begin with "<<" is read
// as a run of entries. Values in a key's place are passed over. Returns the dictionary's own
// span (kind kNone when text holds no entries of one).
PdfValue for_each_dict_entry(std::string_view text,
                             const std::function<bool(const PdfDictEntry&)>& visit);
// The same for the entries of dict, a value read from text.
PdfValue for_each_dict_entry(std::string_view text, const PdfValue& dict,
                             const std::function<bool(const PdfDictEntry&)>& visit);

// Calls visit for each item of array, a value read from text, until visit returns false.
// Returns the array's span; kind kNone when array is no array.
PdfValue for_each_array_item(std::string_view text, const PdfValue& array,
                             const std::function<bool(const PdfValue&)>& visit);

// The own entry named key (a name, with or without its slash) of the dictionary that text
// begins with, or of dict, a value read from text. A key written more than once counts by
// its last entry, as MuPDF, poppler and qpdf read it; every reader of ours follows that.
std::optional<PdfDictEntry> find_dict_entry(std::string_view text, std::string_view key);
std::optional<PdfDictEntry> find_dict_entry(std::string_view text, const PdfValue& dict,
                                            std::string_view key);
// Every own entry named key of the dictionary that text begins with, in order: a writer that
// replaces or removes an entry does so for each of them.
std::vector<PdfDictEntry> find_dict_entries(std::string_view text, std::string_view key);

// Whether text is one value and nothing more, as a reader that gives up on damage reads it:
// every key a name followed by a value, every container closed by its own bracket, every
// string closed, no stray byte anywhere, only white space and comments after it.
bool reads_as_one_value(std::string_view text);
// The same for a value that is a dictionary.
bool reads_as_one_dictionary(std::string_view text);

// The value that starts at pos, after white space and comments.
PdfValue read_pdf_value(std::string_view text, size_t pos);

// The span of the first dictionary (or, for first_array, array) anywhere in text, strings and
// comments passed over; kind kNone when there is none.
PdfValue first_dict(std::string_view text);
PdfValue first_array(std::string_view text);

}  // namespace KorExtract
