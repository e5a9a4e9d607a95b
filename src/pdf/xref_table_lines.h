// The entry lines of a classic cross-reference table: its subsections, each a first number
// and a count followed by one line per entry.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "pdf/dict_text.h"
#include "pdf/lexers.h"
#include "pdf/number_readers.h"

namespace KorExtract {

// Just past the "xref" keyword that begins a classic section at offset (after white space):
// the keyword followed by white space or the end of the data. npos when none begins there.
inline size_t xref_table_start(const char* data, size_t size, size_t offset) {
  const size_t p = skip_text_space(std::string_view(data, size), offset);
  if (p + 4 <= size && std::memcmp(data + p, "xref", 4) == 0 &&
      (p + 4 == size || is_text_space(static_cast<unsigned char>(data[p + 4])))) {
    return p + 4;
  }
  return std::string_view::npos;
}

// From pos, just past the "xref" keyword of data (size bytes), calls
// visit(long first, long i, size_t line_begin, size_t line_end) for entry i of each
// subsection that starts at number first, with the bounds of its line (without the line end).
// Returns where the trailer is looked for: past "trailer", where a subsection header does not
// read, or size when the data ends first.
template <typename Visit>
size_t for_each_xref_table_line(const char* data, size_t size, size_t pos, Visit&& visit) {
  const std::string_view bytes(data, size);
  for (;;) {
    pos = skip_text_space(bytes, pos);
    if (pos >= size) return size;
    if (pos + 7 <= size && std::memcmp(data + pos, "trailer", 7) == 0) return pos + 7;
    const char* end = nullptr;
    const long first = kv_strtol_bounded(data + pos, data + size, &end);
    if (end == data + pos) return pos;
    const size_t after_first = static_cast<size_t>(end - data);
    const long count = kv_strtol_bounded(data + after_first, data + size, &end);
    if (end == data + after_first || count < 0) return pos;
    pos = static_cast<size_t>(end - data);
    for (long i = 0; i < count; ++i) {
      pos = skip_text_space(bytes, pos);
      if (pos >= size) return size;
      size_t line_end = pos;
      while (line_end < size && data[line_end] != '\r' && data[line_end] != '\n') ++line_end;
      visit(first, i, pos, line_end);
      pos = line_end;
      while (pos < size && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
    }
  }
}

// The trailer dictionary of a classic section: the balanced "<<" ... ">>" that is the next
// token at from (where for_each_xref_table_line stopped), or empty. It is never looked for
// further on, where another object's dictionary could stand.
inline std::string_view trailer_dict_at(const char* data, size_t size, size_t from) {
  if (from >= size) return {};
  size_t pos = from;
  skip_whitespace_and_comments(data, data + size, pos);
  if (pos + 2 > size || data[pos] != '<' || data[pos + 1] != '<') return {};
  const size_t end = dict_end_at(std::string_view(data, size), pos);
  if (end == std::string::npos) return {};
  return std::string_view(data + pos, end - pos);
}

}  // namespace KorExtract
