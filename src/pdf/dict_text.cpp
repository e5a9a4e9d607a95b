/*
 * Reads typed values out of PDF dictionary text. entry_value finds a key through find_dict_entry;
 * the array, name, dictionary and reference readers check the kind of the span it returns, while
 * the number readers parse from the value's first byte. The end_at and extract helpers run
 * PdfLexer from a position and accept only a closed value of the expected kind. An absent,
 * mistyped or unclosed value gives a default, an empty result or npos rather than an error.
 */
#include "pdf/dict_text.h"

#include <optional>

#include "pdf/document.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

namespace {

// The span of the value the dictionary's own entry key holds: kind kNone when the key is
// absent, begin at the closing ">>" when the dictionary ends right after the key.
PdfValue entry_value(const std::string& dict, std::string_view key) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  // A begin of npos for an absent key fails value_after_key's size test.
  if (!entry) return PdfValue{PdfValueKind::kNone, std::string::npos, std::string::npos};
  return entry->value;
}

// The container (kind) that opens at pos and closes; its end, else npos.
size_t closed_end_at(std::string_view s, size_t pos, PdfValueKind kind) {
  if (pos >= s.size()) return std::string_view::npos;
  PdfLexer lex(s, pos);
  const PdfToken tok = lex.next();
  // The token must start exactly at pos; if white space or a comment came first, the span would
  // begin later, and that is refused.
  if (tok.begin != pos) return std::string_view::npos;
  const PdfValue value = lex.value_from(tok);
  // value_from reads the whole value the token opens, so "[1 [2] 3]" ends after its outer "]".
  return value.kind == kind && value.closed ? value.end : std::string_view::npos;
}

}  // namespace

size_t string_end_at(std::string_view s, size_t pos) {
  if (pos >= s.size() || (s[pos] != '(' && s[pos] != '<')) return std::string_view::npos;
  PdfLexer lex(s, pos);
  const PdfToken tok = lex.next();
  // Any other token kind at pos gives npos.
  if (tok.kind != PdfTokenKind::kString && tok.kind != PdfTokenKind::kHexString) {
    return std::string_view::npos;
  }
  return tok.end;
}

size_t dict_end_at(std::string_view s, size_t pos) {
  return closed_end_at(s, pos, PdfValueKind::kDict);
}

size_t array_end_at(std::string_view s, size_t pos) {
  return closed_end_at(s, pos, PdfValueKind::kArray);
}

size_t find_dict_key(const std::string& text, std::string_view key) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(text, key);
  return entry ? entry->key_begin : std::string::npos;
}

size_t value_after_key(const std::string& s, const std::string& key) {
  const size_t pos = entry_value(s, key).begin;
  return pos < s.size() ? pos : std::string::npos;
}

int find_int_after_key(const std::string& dict, const std::string& key, int default_value) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos) return default_value;
  const char* start = dict.c_str() + pos;
  char* end = nullptr;
  // For "/Length 120 0 R", 120 is read from the value's first byte, and the "0 R" after it is
  // ignored.
  long v = kv_strtol(start, &end, 10);
  if (end == start) return default_value;
  return clamp_to_int(v);
}

int find_long_after_key(const std::string& dict, const std::string& key) {
  size_t pos = value_after_key(dict, key);
  // Unlike find_int_after_key, this gives -1 when the key is absent and 0 when its value does not
  // start with a number.
  if (pos == std::string::npos) return -1;
  const char* start = dict.c_str() + pos;
  char* end = nullptr;
  long v = kv_strtol(start, &end, 10);
  if (end == start) return 0;
  return clamp_to_int(v);
}

double find_number_after_key(const std::string& dict, const std::string& key,
                             double default_value) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos) return default_value;
  const char* start = dict.c_str() + pos;
  char* end = nullptr;
  // A value that does not start with a number gives the default.
  double v = kv_strtod(start, &end);
  if (end == start) return default_value;
  return v;
}

std::vector<int> find_int_array_after_key(const std::string& dict, const std::string& key) {
  std::vector<int> out;
  const PdfValue array = entry_value(dict, key);
  if (array.kind != PdfValueKind::kArray) return out;
  for_each_array_item(dict, array, [&](const PdfValue& item) {
    // For example, "[3 0 R 7]" gives 3, 0, 7; items of any other kind add nothing.
    if (item.kind == PdfValueKind::kNumber || item.kind == PdfValueKind::kReference) {
      // A reference item gives both its numbers.
      const char* p = dict.c_str() + item.begin;
      const char* limit = dict.c_str() + item.end;
      while (p < limit) {
        const char* end = nullptr;
        const long v = kv_strtol_bounded(p, limit, &end);
        // A read that consumes nothing ends the item, as at the R of a reference.
        if (end == p) break;
        out.push_back(clamp_to_int(v));
        p = end;
      }
    }
    return true;
  });
  return out;
}

std::string find_name_after_key(const std::string& dict, const std::string& key) {
  const PdfValue name = entry_value(dict, key);
  if (name.kind != PdfValueKind::kName) return std::string();
  // Only the "/" is dropped; #xx escapes stay as written.
  return dict.substr(name.begin + 1, name.end - name.begin - 1);
}

void find_dict_after_key(const std::string& dict, const std::string& key, std::string& out) {
  const PdfValue value = entry_value(dict, key);
  // out keeps its old contents unless the value is a closed dictionary.
  if (value.kind != PdfValueKind::kDict || !value.closed) return;
  out.assign(dict, value.begin, value.end - value.begin);
}

int KorPdfDocument::parse_ref_id_after_key(const std::string& dict, const std::string& key) {
  const PdfValue value = entry_value(dict, key);
  // Anything but a reference with a positive object number gives -1.
  return value.kind == PdfValueKind::kReference && value.ref_num > 0 ? value.ref_num : -1;
}

std::string trim_whitespace(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_text_space(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && is_text_space(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool parse_float_strict(const std::string& s, float& out) {
  std::string t = trim_whitespace(s);
  if (t.empty()) return false;
  char* end = nullptr;
  double v = kv_strtod(t.c_str(), &end);
  // The whole trimmed text must be one number: " 2.5 " passes, "2.5pt" fails and out is untouched.
  if (end != t.c_str() + t.size()) return false;
  out = saturating_float(v);
  return true;
}

bool parse_obj_ref_text(const std::string& s, int& id) {
  const PdfValue value = read_pdf_value(s, 0);
  if (value.kind != PdfValueKind::kReference || value.ref_num <= 0) return false;
  id = value.ref_num;
  return true;
}

std::string to_lower_copy(std::string s) {
  for (char& c : s) {
    // Only ASCII letters change, so the result never depends on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool parse_matrix_array(const std::string& text, float out[6]) {
  size_t l = text.find('[');
  size_t r = text.rfind(']');
  // The first "[" and the last "]" bound the text.
  if (l == std::string::npos || r == std::string::npos || r <= l) return false;
  // Reading a copy of the inside keeps every number from running past the "]".
  std::string inner = text.substr(l + 1, r - l - 1);
  double vals[6];
  const char* p = inner.c_str();
  // Six numbers are needed, and any after them are ignored: "[1 0 0 1 72 720]" fills all six.
  for (int i = 0; i < 6; ++i) {
    char* end = nullptr;
    vals[i] = kv_strtod(p, &end);
    if (end == p) return false;
    p = end;
  }
  // out changes only after all six values have been read.
  for (int i = 0; i < 6; ++i) out[i] = saturating_float(vals[i]);
  return true;
}

std::string extract_first_dict(const std::string& s) {
  const PdfValue dict = first_dict(s);
  // Text without a closed dictionary gives an empty string.
  if (dict.kind != PdfValueKind::kDict || !dict.closed) return std::string();
  return s.substr(dict.begin, dict.end - dict.begin);
}

bool extract_dict_at(const std::string& s, size_t pos, std::string& out, size_t* end) {
  const size_t e = dict_end_at(s, pos);
  if (e == std::string::npos) return false;
  out = s.substr(pos, e - pos);
  if (end) *end = e;
  return true;
}

bool extract_array_at(const std::string& s, size_t pos, std::string& out) {
  const size_t end = array_end_at(s, pos);
  if (end == std::string::npos) return false;
  out = s.substr(pos, end - pos);
  return true;
}

std::map<std::string, int> parse_resource_refs(const std::string& text) {
  std::map<std::string, int> refs;
  // For example, "/F1 5 0 R /F2 6 0 R /F1 null" leaves only F2 mapped to 6.
  for_each_dict_entry(text, [&](const PdfDictEntry& entry) {
    // A name written twice counts by its last entry, also when that names nothing.
    std::string name = decode_pdf_name(entry.raw_key(text));
    if (entry.value.kind == PdfValueKind::kReference && entry.value.ref_num > 0) {
      refs[std::move(name)] = entry.value.ref_num;
    } else {
      refs.erase(name);
    }
    return true;
  });
  return refs;
}

}  // namespace KorExtract
