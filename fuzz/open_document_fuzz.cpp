// Opens arbitrary bytes as a document, then reads every indexed object, decodes every stream,
// and reads every page's content and geometry.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "pdf/stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  std::vector<int> ids;
  for (const auto& e : doc->xref_offsets) ids.push_back(e.first);
  for (const auto& e : doc->objstm_entries) ids.push_back(e.first);
  for (const int id : ids) {
    const KorExtract::KorPdfObject obj = doc->read_obj(id);
    if (obj.has_stream) KorExtract::decode_stream(obj.stream, obj.dict, doc.get());
  }
  for (size_t i = 0; i < doc->count_pages(); ++i) {
    doc->get_page_content(static_cast<int>(i));
    doc->get_page_geometry(static_cast<int>(i));
  }
  return 0;
}
