/*
 * Reads the number after the file's last usable "startxref", searching backward, and records
 * whether the final keyword lacked one.
 */
#include "pdf/startxref.h"

#include <string_view>

#include "pdf/number_readers.h"

namespace KorExtract {

StartxrefTail find_startxref(const uint8_t* data, size_t size) {
  static constexpr std::string_view kKeyword = "startxref";
  StartxrefTail tail;
  if (data == nullptr || size < kKeyword.size()) return tail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const char* const text_end = text.data() + text.size();
  bool final_keyword = true;
  // rfind takes matches starting at or before from, so a keyword that ends the file is found.
  size_t from = text.size() - kKeyword.size();
  for (;;) {
    const size_t hit = text.rfind(kKeyword, from);
    if (hit == std::string_view::npos) return tail;
    const size_t p = skip_text_space(text, hit + kKeyword.size());
    const char* end = nullptr;
    const long value = p < text.size() ? kv_strtol_bounded(text.data() + p, text_end, &end) : 0;
    // A missing or negative number leaves this keyword unread, and the search goes on to an
    // earlier one.
    if (p < text.size() && end != text.data() + p && value >= 0) {
      tail.offset = static_cast<uint64_t>(value);
      return tail;
    }
    if (final_keyword) tail.final_unreadable = true;
    final_keyword = false;
    // Nothing starts before offset 0, and hit - 1 would wrap around.
    if (hit == 0) return tail;
    from = hit - 1;
  }
}

}  // namespace KorExtract
