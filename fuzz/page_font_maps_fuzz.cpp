// Opens arbitrary bytes as a document and builds the widths, vertical metrics and form
// XObject maps of every page, then patches every cached Unicode map from its font program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "pdf/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  const int pages = static_cast<int>(doc->count_pages());
  for (int page = -1; page <= pages; ++page) {
    doc->get_page_form_xobject_map(page);
    doc->get_page_font_width_map(page);
    doc->get_page_font_vertical_metrics_map(page);
  }
  std::vector<int> fonts;
  for (const auto& entry : KorExtract::derived_value_caches(*doc).font_unicode_cache) {
    fonts.push_back(entry.first);
  }
  for (const int id : fonts) doc->patch_font_unicode_map_lazily(id);
  return 0;
}
