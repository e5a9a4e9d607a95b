#include "fonts/array_numbers.h"

#include "pdf/number_readers.h"

namespace KorExtract {

std::vector<double> read_array_numbers(const std::string& text, size_t max_count) {
  std::vector<double> numbers;
  const size_t open = text.find('[');
  const size_t close = text.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close <= open) return numbers;
  const char* p = text.data() + open + 1;
  const char* const limit = text.data() + close;
  while (numbers.size() < max_count) {
    while (p < limit && is_text_space(static_cast<unsigned char>(*p))) ++p;
    if (p >= limit) break;
    const char* end = nullptr;
    const double v = kv_strtod_bounded(p, limit, &end);
    if (end == p) break;
    numbers.push_back(v);
    p = end;
  }
  return numbers;
}

}  // namespace KorExtract
