// Opens arbitrary bytes as a document and builds the font resource maps of every page, with
// the substitute-font candidates of every font named there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/substitute_fonts.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  const int pages = static_cast<int>(doc->count_pages());
  for (int page = -1; page <= pages; ++page) {
    doc->get_page_font_code_bytes_map(page);
    doc->get_page_font_matrix_map(page);
    for (const auto& [name, id] : doc->get_page_font_name_to_id(page)) {
      const std::string base = KorExtract::find_name_after_key(doc->read_obj(id).dict, "/BaseFont");
      KorExtract::find_standard_font_files(base.data(), base.size());
    }
  }
  return 0;
}
