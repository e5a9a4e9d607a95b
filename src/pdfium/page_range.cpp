#include "pdfium/page_range.h"

#include <charconv>

#include "pdfium/pdfium_limits.h"

namespace KvFpdf {
namespace {

void skip_spaces(const char*& p, const char* end) {
  while (p < end && *p == ' ') ++p;
}

// A page number within [1, page_count].
bool read_page(const char*& p, const char* end, int page_count, int& page) {
  skip_spaces(p, end);
  const auto read = std::from_chars(p, end, page);
  if (read.ec != std::errc() || page < 1 || page > page_count) return false;
  p = read.ptr;
  skip_spaces(p, end);
  return true;
}

}  // namespace

bool parse_page_range(const std::string& text, int page_count, std::vector<int>& pages) {
  pages.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    int first = 0;
    if (!read_page(p, end, page_count, first)) return false;
    int last = first;
    if (p < end && *p == '-') {
      ++p;
      if (!read_page(p, end, page_count, last) || last < first) return false;
    }
    if (pages.size() + static_cast<size_t>(last - first + 1) > kMaxRangePages) return false;
    for (int page = first; page <= last; ++page) pages.push_back(page - 1);
    if (p == end) return true;
    if (*p != ',') return false;
    ++p;
  }
}

}  // namespace KvFpdf
