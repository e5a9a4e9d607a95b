#include "pdf/object_headers.h"

#include <cstring>
#include <string_view>

#include "pdf/byte_classes.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

std::optional<ObjectHeader> read_object_header(std::string_view bytes, size_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  // Nothing past the window can be the header's "obj".
  const size_t window_end = bytes.size() - offset > kHeaderWindow + 3 ? offset + kHeaderWindow + 3
                                                                      : bytes.size();
  PdfLexer lex(bytes.substr(0, window_end), offset);
  long long parts[2] = {0, 0};
  for (long long& part : parts) {
    const PdfToken tok = lex.next();
    if (tok.kind != PdfTokenKind::kWord ||
        !pdf_integer_word(bytes.substr(tok.begin, tok.end - tok.begin), part)) {
      return std::nullopt;
    }
  }
  const PdfToken keyword = lex.next();
  if (keyword.kind != PdfTokenKind::kWord || keyword.begin > offset + kHeaderWindow ||
      bytes.substr(keyword.begin, keyword.end - keyword.begin) != "obj") {
    return std::nullopt;
  }
  if (parts[0] < 1 || parts[0] > INT32_MAX || parts[1] < 0 || parts[1] > INT32_MAX) {
    return std::nullopt;
  }
  return ObjectHeader{static_cast<int>(parts[0]), static_cast<int>(parts[1]), keyword.begin};
}

namespace {

bool is_digit_byte(char c) { return c >= '0' && c <= '9'; }

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// The header lying on one line before obj_pos: "N G" with white space before N.
size_t plain_header_before(std::string_view bytes, size_t from, size_t pos) {
  size_t p = pos;
  while (p > from && is_text_space(static_cast<unsigned char>(bytes[p - 1]))) --p;
  size_t gen_end = p;
  while (p > from && is_digit_byte(bytes[p - 1])) --p;
  bool ok = p < gen_end;
  size_t gap = p;
  while (ok && p > from && is_text_space(static_cast<unsigned char>(bytes[p - 1]))) --p;
  ok = ok && p < gap;
  size_t num_end = p;
  while (ok && p > from && is_digit_byte(bytes[p - 1])) --p;
  ok = ok && p < num_end && p > from && is_text_space(static_cast<unsigned char>(bytes[p - 1]));
  if (!ok) return std::string_view::npos;
  const std::optional<ObjectHeader> header = read_object_header(bytes, p);
  return header && header->obj_begin == pos ? p : std::string_view::npos;
}

}  // namespace

size_t object_header_before(std::string_view bytes, size_t from, size_t obj_pos) {
  const size_t plain = plain_header_before(bytes, from, obj_pos);
  if (plain != std::string_view::npos) return plain;
  // A comment inside the header ends a line before the "obj": only then are the lines before
  // it looked at, each number start of them within the window tried.
  size_t p = obj_pos;
  while (p > from && is_text_space(static_cast<unsigned char>(bytes[p - 1])) &&
         !is_line_end(bytes[p - 1])) {
    --p;
  }
  if (p == from || !is_line_end(bytes[p - 1])) return std::string_view::npos;
  const size_t earliest = obj_pos - from > kHeaderWindow ? obj_pos - kHeaderWindow : from;
  size_t comment = std::string_view::npos;  // the first "%" of the line of start, if any
  size_t line_end = p - 1;
  for (size_t start = p - 1; start > earliest; --start) {
    if (is_line_end(bytes[start])) {
      line_end = start;
      comment = std::string_view::npos;
      continue;
    }
    const unsigned char before = static_cast<unsigned char>(bytes[start - 1]);
    if (!is_digit_byte(bytes[start]) || !is_text_space(before)) continue;
    if (comment == std::string_view::npos) {
      // A number inside a comment begins nothing: a header line holds no strings, so its
      // first "%" begins its comment.
      size_t line_start = start;
      while (line_start > from && !is_line_end(bytes[line_start - 1])) --line_start;
      comment = bytes.substr(0, line_end).find('%', line_start);
      if (comment == std::string_view::npos) comment = line_end;
    }
    if (start > comment) continue;
    const std::optional<ObjectHeader> header = read_object_header(bytes, start);
    if (header && header->obj_begin == obj_pos) return start;
  }
  return std::string_view::npos;
}

namespace {

// Calls on_line(line_start, obj_pos) once for every line that holds " obj" (after white space
// or at the line's start), with the position of its first such "obj". One forward pass; line
// starts are tracked as the scan goes.
template <class OnLine>
void for_each_header_line(const char* data, size_t size, OnLine&& on_line) {
  size_t eol_scanned = 0;  // CR/LF positions below this are accounted for
  size_t line_start = 0;
  size_t visited_line = SIZE_MAX;
  const size_t last = size - 4;
  size_t p = 1;
  while (p <= last) {
    const void* hit = memchr(data + p, 'o', last - p + 1);
    if (!hit) break;
    p = static_cast<size_t>(static_cast<const char*>(hit) - data);
    if (data[p + 1] == 'b' && data[p + 2] == 'j') {
      const unsigned char before = static_cast<unsigned char>(data[p - 1]);
      if (is_pdf_space(before)) {
        for (size_t q = p; q > eol_scanned; --q) {
          if (data[q - 1] == '\r' || data[q - 1] == '\n') {
            line_start = q;
            break;
          }
        }
        eol_scanned = p;
        // Every later "obj" on the same line would parse to the same header.
        if (line_start != visited_line) {
          visited_line = line_start;
          on_line(line_start, p);
        }
      }
    }
    ++p;
  }
}

// Whether only blanks stand between the line's start and pos; line_start is set to it.
bool begins_line(std::string_view bytes, size_t pos, size_t& line_start) {
  line_start = pos;
  while (line_start > 0 && !is_line_end(bytes[line_start - 1])) --line_start;
  for (size_t i = line_start; i < pos; ++i) {
    if (!is_text_space(static_cast<unsigned char>(bytes[i]))) return false;
  }
  return true;
}

// The number and line start of the header whose "obj" is at obj_pos, when the header begins
// its line (comments may stand inside it, over several lines).
std::optional<std::pair<int, size_t>> header_of_line(const char* data, size_t size,
                                                     size_t line_start, size_t obj_pos) {
  const std::string_view bytes(data, size);
  size_t first = line_start;
  while (first < obj_pos && is_text_space(static_cast<unsigned char>(data[first]))) ++first;
  if (const std::optional<ObjectHeader> header = read_object_header(bytes, first)) {
    if (header->obj_begin == obj_pos) return std::make_pair(header->num, line_start);
  }
  const size_t start = object_header_before(bytes, 0, obj_pos);
  size_t start_line = 0;
  if (start == std::string_view::npos || !begins_line(bytes, start, start_line)) {
    return std::nullopt;
  }
  const std::optional<ObjectHeader> header = read_object_header(bytes, start);
  if (!header) return std::nullopt;
  return std::make_pair(header->num, start_line);
}

}  // namespace

ObjectOffsets scan_object_headers(const uint8_t* bytes, size_t size) {
  ObjectOffsets found;
  if (bytes == nullptr || size <= 4) return found;
  const char* data = reinterpret_cast<const char*>(bytes);
  // Counting first sizes the table once: growing it by doubling touched up to two and a half
  // times its final size (opening a file of 19 million headers, its 311 MB mapping included:
  // 831 MB at the peak against 678 MB).
  size_t lines = 0;
  for_each_header_line(data, size, [&](size_t, size_t) { ++lines; });
  found.reserve(lines);
  for_each_header_line(data, size, [&](size_t line_start, size_t obj_pos) {
    if (const auto header = header_of_line(data, size, line_start, obj_pos)) {
      found.insert_or_assign(header->first, static_cast<uint64_t>(header->second));
    }
  });
  found.seal();
  return found;
}

std::vector<std::pair<int, uint64_t>> list_object_headers(const uint8_t* bytes, size_t size) {
  std::vector<std::pair<int, uint64_t>> found;
  if (bytes == nullptr || size <= 4) return found;
  const char* data = reinterpret_cast<const char*>(bytes);
  for_each_header_line(data, size, [&](size_t line_start, size_t obj_pos) {
    if (const auto header = header_of_line(data, size, line_start, obj_pos)) {
      found.emplace_back(header->first, static_cast<uint64_t>(header->second));
    }
  });
  return found;
}

bool object_header_at(const uint8_t* bytes, size_t size, uint64_t offset, int num) {
  if (bytes == nullptr || offset >= size) return false;
  const std::optional<ObjectHeader> header = read_object_header(
      std::string_view(reinterpret_cast<const char*>(bytes), size), static_cast<size_t>(offset));
  return header && header->num == num;
}

}  // namespace KorExtract
