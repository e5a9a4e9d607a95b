/*
 * Reads the numbers of array text in two ways. The first scans the raw span between the first '['
 * and the last ']' with kv_strtod_bounded. The second walks the items of the first array and
 * resolves references through the document. Both keep the numbers read so far when they stop at
 * max_count or at the first item that is not a number.
 */
#include "fonts/array_numbers.h"

#include "fonts/resolved_values.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

std::vector<double> read_array_numbers(const std::string& text, size_t max_count) {
  std::vector<double> numbers;
  const size_t open = text.find('[');
  const size_t close = text.rfind(']');
  // "[1 2" has no ']' and "] [" has its ']' first, so both give an empty result.
  if (open == std::string::npos || close == std::string::npos || close <= open) return numbers;
  const char* p = text.data() + open + 1;
  const char* const limit = text.data() + close;
  while (numbers.size() < max_count) {
    while (p < limit && is_text_space(static_cast<unsigned char>(*p))) ++p;
    if (p >= limit) break;
    const char* end = nullptr;
    const double v = kv_strtod_bounded(p, limit, &end);
    // Nothing was parsed, for example at "/A". The numbers already read are kept.
    if (end == p) break;
    numbers.push_back(v);
    p = end;
  }
  return numbers;
}

std::vector<double> read_array_numbers(KorPdfDocument& doc, const std::string& text,
                                       size_t max_count) {
  std::vector<double> numbers;
  // The callback pushes a number before it checks the count, so without this check a zero limit
  // would still store one number.
  if (max_count == 0) return numbers;
  for_each_array_item(text, first_array(text), [&](const PdfValue& item) {
    const ResolvedValue r = resolve_value(doc, text, item);
    double v = 0;
    if (!value_number(r.text, r.value, v)) return false;
    numbers.push_back(v);
    return numbers.size() < max_count;
  });
  return numbers;
}

}  // namespace KorExtract
