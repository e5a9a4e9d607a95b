#include "pdf/dict_text.h"

#include "pdf/dict_walk.h"
#include "pdf/document.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_name.h"

namespace KorExtract {
namespace {

bool is_space_at(const std::string& s, size_t i) {
  return i < s.size() && is_text_space(static_cast<unsigned char>(s[i]));
}

}  // namespace

size_t string_end_at(std::string_view s, size_t pos) {
  const size_t n = s.size();
  if (pos >= n) return std::string_view::npos;
  if (s[pos] == '<') {
    if (pos + 1 < n && s[pos + 1] == '<') return std::string_view::npos;
    const size_t close = s.find('>', pos + 1);
    return close == std::string_view::npos ? close : close + 1;
  }
  if (s[pos] != '(') return std::string_view::npos;
  int64_t depth = 0;
  for (size_t i = pos; i < n; ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

namespace {

// Steps over a string that opens at i and reports true; false when s[i] opens none. A string
// that never closes is taken as plain bytes from then on (strings stop being recognised), so
// a stray "(" costs one pass, and from there on the count closes where plain bracket
// counting would.
bool skip_string(std::string_view s, size_t& i, bool& strings_on) {
  const char c = s[i];
  if (!strings_on || (c != '(' && c != '<')) return false;
  if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') return false;
  const size_t end = string_end_at(s, i);
  if (end == std::string_view::npos) {
    strings_on = false;
    return false;
  }
  i = end;
  return true;
}

}  // namespace

size_t dict_end_at(std::string_view s, size_t pos) {
  size_t n = s.size();
  int64_t depth = 0;
  bool strings_on = true;
  size_t i = pos;
  while (i < n) {
    if (skip_string(s, i, strings_on)) continue;
    if (s[i] == '<' && i + 1 < n && s[i + 1] == '<') {
      ++depth;
      i += 2;
    } else if (s[i] == '>' && i + 1 < n && s[i + 1] == '>') {
      if (depth == 1) return i + 2;
      --depth;
      i += 2;
    } else {
      ++i;
    }
  }
  return std::string::npos;
}

size_t array_end_at(std::string_view s, size_t pos) {
  int64_t depth = 0;
  bool strings_on = true;
  size_t i = pos;
  while (i < s.size()) {
    if (skip_string(s, i, strings_on)) continue;
    if (s[i] == '[') {
      ++depth;
    } else if (s[i] == ']' && --depth == 0) {
      return i + 1;
    }
    ++i;
  }
  return std::string_view::npos;
}

namespace {

size_t find_key_text(const std::string& text, std::string_view key, size_t from) {
  if (key.empty()) return std::string::npos;
  while (from <= text.size()) {
    size_t pos = text.find(key, from);
    if (pos == std::string::npos) return pos;
    size_t after = pos + key.size();
    if (after == text.size() || is_name_terminator(static_cast<unsigned char>(text[after])))
      return pos;
    from = pos + 1;
  }
  return std::string::npos;
}

}  // namespace

size_t find_dict_key(const std::string& text, std::string_view key) {
  bool walked = false;
  const size_t own = find_top_level_key(text, key, walked);
  return walked ? own : find_key_text(text, key, 0);
}

size_t value_after_key(const std::string& s, const std::string& key) {
  size_t pos = find_dict_key(s, key);
  if (pos == std::string::npos) return pos;
  pos = skip_text_space(s, pos + key.size());
  return pos < s.size() ? pos : std::string::npos;
}

int find_int_after_key(const std::string& dict, const std::string& key, int default_value) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos || pos >= dict.size()) return default_value;
  const char* start = dict.c_str() + pos;
  char* end = nullptr;
  long v = kv_strtol(start, &end, 10);
  if (end == start) return default_value;
  return clamp_to_int(v);
}

int find_long_after_key(const std::string& dict, const std::string& key) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos || pos >= dict.size()) return -1;
  const char* start = dict.c_str() + pos;
  char* end = nullptr;
  long v = kv_strtol(start, &end, 10);
  if (end == start) return 0;
  return clamp_to_int(v);
}

double find_number_after_key(const std::string& dict, const std::string& key,
                             double default_value) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos || pos >= dict.size()) return default_value;
  const char* start = dict.c_str() + pos;
  char* end = nullptr;
  double v = kv_strtod(start, &end);
  if (end == start) return default_value;
  return v;
}

std::vector<int> find_int_array_after_key(const std::string& dict, const std::string& key) {
  std::vector<int> out;
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos || pos >= dict.size() || dict[pos] != '[') return out;
  size_t i = pos + 1;
  const char* base = dict.c_str();
  while (i < dict.size()) {
    if (is_space_at(dict, i)) {
      ++i;
      continue;
    }
    if (dict[i] == ']') break;
    char* end = nullptr;
    long v = kv_strtol(base + i, &end, 10);
    if (end == base + i) {
      ++i;
      continue;
    }
    out.push_back(clamp_to_int(v));
    i = static_cast<size_t>(end - base);
  }
  return out;
}

std::string find_name_after_key(const std::string& dict, const std::string& key) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos || pos >= dict.size() || dict[pos] != '/') return std::string();
  size_t start = pos + 1;
  size_t end = start;
  while (end < dict.size() && !is_name_terminator(static_cast<unsigned char>(dict[end]))) ++end;
  return dict.substr(start, end - start);
}

void find_dict_after_key(const std::string& dict, const std::string& key, std::string& out) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos || pos + 1 >= dict.size()) return;
  if (dict[pos] != '<' || dict[pos + 1] != '<') return;
  extract_dict_at(dict, pos, out, nullptr);
}

size_t find_key_with_boundary(const std::string& text, const std::string& key, size_t from) {
  return from == 0 ? find_dict_key(text, key) : find_key_text(text, key, from);
}

int KorPdfDocument::parse_ref_id_after_key(const std::string& dict, const std::string& key) {
  size_t pos = value_after_key(dict, key);
  if (pos == std::string::npos || pos >= dict.size()) return -1;
  int num = 0, gen = 0;
  if (!kv_parse_obj_ref(dict.c_str() + pos, num, gen)) return -1;
  return num;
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
  if (end != t.c_str() + t.size()) return false;
  out = saturating_float(v);
  return true;
}

bool parse_obj_ref_text(const std::string& s, int& id) {
  std::string t = trim_whitespace(s);
  int num = 0, gen = 0;
  if (!kv_parse_obj_ref(t.c_str(), num, gen)) return false;
  id = num;
  return true;
}

std::string to_lower_copy(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool parse_matrix_array(const std::string& text, float out[6]) {
  size_t l = text.find('[');
  size_t r = text.rfind(']');
  if (l == std::string::npos || r == std::string::npos || r <= l) return false;
  // Reading a copy of the inside keeps every number from running past the "]".
  std::string inner = text.substr(l + 1, r - l - 1);
  double vals[6];
  const char* p = inner.c_str();
  for (int i = 0; i < 6; ++i) {
    char* end = nullptr;
    vals[i] = kv_strtod(p, &end);
    if (end == p) return false;
    p = end;
  }
  for (int i = 0; i < 6; ++i) out[i] = saturating_float(vals[i]);
  return true;
}

std::string extract_first_dict(const std::string& s) {
  size_t pos = s.find("<<");
  if (pos == std::string::npos) return std::string();
  size_t end = dict_end_at(s, pos);
  if (end == std::string::npos) return std::string();
  return s.substr(pos, end - pos);
}

bool extract_dict_at(const std::string& s, size_t pos, std::string& out, size_t* end) {
  if (pos >= s.size() || pos + 1 >= s.size() || s[pos] != '<' || s[pos + 1] != '<') return false;
  size_t e = dict_end_at(s, pos);
  if (e == std::string::npos) return false;
  out = s.substr(pos, e - pos);
  if (end) *end = e;
  return true;
}

bool extract_array_at(const std::string& s, size_t pos, std::string& out) {
  if (pos == std::string::npos || pos >= s.size() || s[pos] != '[') return false;
  const size_t end = array_end_at(s, pos);
  if (end == std::string::npos) return false;
  out = s.substr(pos, end - pos);
  return true;
}

std::map<std::string, int> parse_resource_refs(const std::string& text) {
  std::map<std::string, int> refs;
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != '/') {
      ++i;
      continue;
    }
    size_t start = i + 1;
    size_t end = start;
    while (end < n && !is_name_terminator(static_cast<unsigned char>(text[end]))) ++end;
    if (end == start) {
      i = start;
      continue;
    }
    const size_t v = skip_text_space(text, end);
    if (v >= n) break;
    int num = 0, gen = 0;
    if (kv_parse_obj_ref(text.c_str() + v, num, gen) && num > 0) {
      // Keyed as content names a resource: "/F#6d0" and "/Fm0" are one name.
      const std::string_view name(text.data() + start, end - start);
      refs[name_has_escapes(name) ? decode_pdf_name(name) : std::string(name)] = num;
    }
    i = v;
  }
  return refs;
}

}  // namespace KorExtract
