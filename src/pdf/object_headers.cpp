#include "pdf/object_headers.h"

#include <cstring>
#include <string_view>

#include "pdf/byte_classes.h"
#include "pdf/number_readers.h"

namespace KorExtract {

namespace {

// The header's "obj" must begin within this many bytes of the recorded offset (as in the
// object reader).
constexpr size_t kHeaderWindow = 128;

}  // namespace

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
    int num = 0, gen = 0;
    if (kv_parse_obj_header_bounded(data + line_start, data + obj_pos + 3, num, gen) && num > 0) {
      found.insert_or_assign(num, static_cast<uint64_t>(line_start));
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
    int num = 0, gen = 0;
    if (kv_parse_obj_header_bounded(data + line_start, data + obj_pos + 3, num, gen) && num > 0) {
      found.emplace_back(num, static_cast<uint64_t>(line_start));
    }
  });
  return found;
}

bool object_header_at(const uint8_t* bytes, size_t size, uint64_t offset, int num) {
  if (bytes == nullptr || offset >= size || size - offset < 3) return false;
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const size_t start = static_cast<size_t>(offset);
  const size_t window_end = size - start > kHeaderWindow + 3 ? start + kHeaderWindow + 3 : size;
  const size_t obj_kw = text.substr(0, window_end).find("obj", start);
  if (obj_kw == std::string_view::npos) return false;
  int header_num = 0, gen = 0;
  return kv_parse_obj_header_bounded(text.data() + start, text.data() + obj_kw + 3, header_num,
                                     gen) &&
         header_num == num;
}

}  // namespace KorExtract
