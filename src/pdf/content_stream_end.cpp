#include "pdf/content_stream_end.h"

#include <cstddef>

#include "pdf/byte_classes.h"
#include "pdf/lexers.h"

namespace KorExtract {
namespace {

// Past the inline image data that follows "ID" at pos: up to the next "EI" standing between
// white space (or at the end), which is taken too.
size_t skip_inline_image(const std::vector<uint8_t>& b, size_t pos) {
  const size_t n = b.size();
  for (size_t i = pos; i + 1 < n; ++i) {
    if (b[i] == 'E' && b[i + 1] == 'I' && is_pdf_space(b[i - 1]) &&
        (i + 2 == n || is_pdf_space(b[i + 2]) || is_pdf_delimiter(b[i + 2]))) {
      return i + 2;
    }
  }
  return n;
}

}  // namespace

bool content_ends_inside_token(const std::vector<uint8_t>& b) {
  const size_t n = b.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t c = b[i];
    if (is_pdf_space(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && b[i] != '\n' && b[i] != '\r') ++i;
    } else if (c == '(') {
      int depth = 0;
      for (; i < n; ++i) {
        if (b[i] == '\\') {
          ++i;
        } else if (b[i] == '(') {
          ++depth;
        } else if (b[i] == ')' && --depth == 0) {
          break;
        }
      }
      if (i >= n) return true;
      ++i;
    } else if (c == '<' && i + 1 < n && b[i + 1] == '<') {
      i += 2;
    } else if (c == '<') {
      while (i < n && b[i] != '>') ++i;
      if (i >= n) return true;
      ++i;
    } else if (c == '/') {
      ++i;
      while (i < n && !is_pdf_space(b[i]) && !is_pdf_delimiter(b[i])) ++i;
      if (i == n) return true;
    } else if (is_pdf_delimiter(c)) {
      ++i;
    } else {
      const size_t start = i;
      while (i < n && !is_pdf_space(b[i]) && !is_pdf_delimiter(b[i])) ++i;
      if (i - start == 2 && b[start] == 'I' && b[start + 1] == 'D' && i < n) {
        i = skip_inline_image(b, i + 1);
      }
    }
  }
  return false;
}

}  // namespace KorExtract
