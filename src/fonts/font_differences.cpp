#include "fonts/font_differences.h"

#include <climits>
#include <optional>

#include "cmap/glyph_names.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

void parse_differences(const std::string& text, std::map<int, int>& values,
                       std::map<int, std::string>* names) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(text, "/Differences");
  if (!entry || entry->value.kind != PdfValueKind::kArray) return;
  long long code = -1;
  for_each_array_item(text, entry->value, [&](const PdfValue& item) {
    if (item.kind == PdfValueKind::kNumber) {
      // The integer part: a code is whole, and "32.0" still means 32.
      const char* end = nullptr;
      code = kv_strtol_bounded(text.data() + item.begin, text.data() + item.end, &end);
    } else if (item.kind == PdfValueKind::kName) {
      if (code >= 0 && code <= 255) {
        const int at = static_cast<int>(code);
        const std::string name = text.substr(item.begin + 1, item.end - item.begin - 1);
        if (names != nullptr) (*names)[at] = name;
        const int u = glyph_name_to_unicode(name);
        if (u > 0) values[at] = u;
      }
      // Counted up once per name; kept from overflowing after a huge number.
      if (code < LLONG_MAX) ++code;
    }
    return true;
  });
}

}  // namespace KorExtract
