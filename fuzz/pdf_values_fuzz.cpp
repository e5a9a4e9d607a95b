// Arbitrary text through the value reader: every span it gives lies inside the text, the
// entries of a dictionary come in order without overlapping, and a key look-up finds the
// last entry the walk shows under that name (every one of them, for the writers' look-up).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace {

void check_span(std::string_view text, const KorExtract::PdfValue& v) {
  if (v.begin > v.end || v.end > text.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_span(text, KorExtract::read_pdf_value(text, 0));

  size_t last_end = 0;
  std::vector<size_t> contents;  // where each /Contents key begins
  const KorExtract::PdfValue dict =
      KorExtract::for_each_dict_entry(text, [&](const KorExtract::PdfDictEntry& entry) {
        if (entry.key_begin < last_end || entry.key_end > text.size() ||
            text[entry.key_begin] != '/') {
          __builtin_trap();
        }
        check_span(text, entry.value);
        if (entry.value.found() && entry.value.begin < entry.key_end) __builtin_trap();
        last_end = entry.value.found() ? entry.value.end : entry.key_end;
        if (KorExtract::decode_pdf_name(entry.raw_key(text)) == "Contents") {
          contents.push_back(entry.key_begin);
        }
        return true;
      });
  check_span(text, dict);
  const std::optional<KorExtract::PdfDictEntry> found =
      KorExtract::find_dict_entry(text, "/Contents");
  if (found.has_value() != !contents.empty()) __builtin_trap();
  if (found && found->key_begin != contents.back()) __builtin_trap();
  const std::vector<KorExtract::PdfDictEntry> all = KorExtract::find_dict_entries(text, "Contents");
  if (all.size() != contents.size()) __builtin_trap();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].key_begin != contents[i]) __builtin_trap();
  }

  const KorExtract::PdfValue array = KorExtract::first_array(text);
  check_span(text, array);
  if (array.found()) {
    KorExtract::for_each_array_item(text, array, [&](const KorExtract::PdfValue& item) {
      check_span(text, item);
      if (item.begin < array.begin || (array.closed && item.end > array.end)) __builtin_trap();
      return true;
    });
  }
  return 0;
}
