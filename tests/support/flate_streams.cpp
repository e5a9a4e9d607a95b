/*
 * Scans raw PDF bytes as text for stream keywords and returns the data of each FlateDecode stream
 * with its file offset. For each candidate keyword, find_flate_streams takes the dictionary text
 * back to the previous obj keyword with dictionary_before. It checks that text's first filter name
 * with first_filter, then bounds the data with direct_length or, failing that, with the next
 * endstream. No objects or cross-reference tables are read.
 */
#include "support/flate_streams.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace korvane_test {
namespace {

// A zero byte counts as white space, as in PDF syntax.
bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool is_delimiter(uint8_t c) {
  return is_space(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' ||
         c == ')';
}

// The dictionary text before a "stream" keyword: back to the nearest "obj" keyword, at most
// 64 KB away.
std::string_view dictionary_before(std::string_view file, size_t keyword) {
  const size_t window = 65536;
  // The window bounds the search: a keyword at 100 searches from 0, while one at 70000 searches
  // from 4464.
  size_t from = keyword > window ? keyword - window : 0;
  std::string_view area = file.substr(from, keyword - from);
  size_t obj = area.rfind("obj");
  if (obj == std::string_view::npos) return {};
  // The result starts just after the three letters of obj.
  return area.substr(obj + 3);
}

// The first name of the /Filter value, without its slash.
std::string_view first_filter(std::string_view dict) {
  size_t at = 0;
  while ((at = dict.find("/Filter", at)) != std::string_view::npos) {
    size_t p = at + 7;
    // A longer name such as /FilterX is not /Filter, so it is skipped and the search goes on.
    if (p < dict.size() && !is_delimiter(static_cast<uint8_t>(dict[p]))) {
      at = p;
      continue;
    }
    while (p < dict.size() && (is_space(static_cast<uint8_t>(dict[p])) || dict[p] == '[')) ++p;
    // Anything but a name here gives an empty result, which the caller does not treat as Flate.
    if (p >= dict.size() || dict[p] != '/') return {};
    size_t end = p + 1;
    while (end < dict.size() && !is_delimiter(static_cast<uint8_t>(dict[end]))) ++end;
    return dict.substr(p + 1, end - p - 1);
  }
  return {};
}

// A direct /Length value (not a reference), or -1.
long long direct_length(std::string_view dict) {
  size_t at = 0;
  while ((at = dict.find("/Length", at)) != std::string_view::npos) {
    size_t p = at + 7;
    at = p;
    if (p < dict.size() && !is_delimiter(static_cast<uint8_t>(dict[p]))) continue;
    while (p < dict.size() && is_space(static_cast<uint8_t>(dict[p]))) ++p;
    long long value = 0;
    size_t digits = 0;
    // At most 15 digits are read, which keeps value within the range of long long.
    while (p < dict.size() && dict[p] >= '0' && dict[p] <= '9' && digits < 15) {
      value = value * 10 + (dict[p] - '0');
      ++p;
      ++digits;
    }
    if (digits == 0) return -1;
    // "12 0 R" is a reference.
    size_t q = p;
    while (q < dict.size() && is_space(static_cast<uint8_t>(dict[q]))) ++q;
    size_t g = q;
    while (g < dict.size() && dict[g] >= '0' && dict[g] <= '9') ++g;
    // A second number followed by R means the first was an object number, so "12 0 R" gives -1.
    if (g > q) {
      while (g < dict.size() && is_space(static_cast<uint8_t>(dict[g]))) ++g;
      if (g < dict.size() && dict[g] == 'R') return -1;
    }
    return value;
  }
  return -1;
}

}  // namespace

std::vector<FlateStream> find_flate_streams(const std::vector<uint8_t>& file) {
  std::vector<FlateStream> out;
  std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  size_t at = 0;
  while ((at = text.find("stream", at)) != std::string_view::npos) {
    const size_t keyword = at;
    at += 6;
    if (keyword > 0 && text[keyword - 1] == 'd') continue;  // "endstream"
    // The keyword must follow white space or the closing >> of its dictionary, so a name like
    // /substream is not taken.
    if (keyword > 0 && !is_space(static_cast<uint8_t>(text[keyword - 1])) &&
        text[keyword - 1] != '>') {
      continue;
    }
    size_t start = at;
    // CR LF, LF or a lone CR after the keyword are all accepted.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
    if (start == at) continue;  // the keyword must end its line
    std::string_view dict = dictionary_before(text, keyword);
    std::string_view filter = first_filter(dict);
    // Fl is the abbreviated name of the same filter.
    if (filter != "FlateDecode" && filter != "Fl") continue;
    long long length = direct_length(dict);
    size_t end;
    // /Length is used only when it fits the remaining bytes: with 10 bytes left, /Length 12 falls
    // back to searching for endstream.
    if (length >= 0 && static_cast<unsigned long long>(length) <= text.size() - start) {
      end = start + static_cast<size_t>(length);
    } else {
      size_t e = text.find("endstream", start);
      if (e == std::string_view::npos) continue;
      end = e;
      // The end-of-line before endstream is stripped, CR LF included.
      if (end > start && text[end - 1] == '\n') --end;
      if (end > start && text[end - 1] == '\r') --end;
    }
    out.push_back({start, std::vector<uint8_t>(file.begin() + start, file.begin() + end)});
    // Scanning resumes after the data, so stream words inside it are not scanned again.
    at = end;
  }
  return out;
}

}  // namespace korvane_test
