// Opens arbitrary bytes as a document and, for every page, adds fonts to the dictionary that
// holds its resources, wraps its /Contents and counts the saved states of its content, as text
// insertion does before saving.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/content_stream_end.h"
#include "insert_text/insert.h"
#include "insert_text/page_font_resources.h"
#include "pdf/document.h"
#include "pdf/page_content_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  std::mutex document_mutex, result_mutex;
  KorExtract::ObjectTextMap replaced;
  Korvane::ResourceWalkMemo memo;
  const int next = doc->get_max_obj_id() + 1;
  // Each page object once, as an insertion call treats indexes that share one.
  const std::set<int> page_objects(doc->page_ids.begin(), doc->page_ids.end());
  for (const int id : page_objects) {
    const KorExtract::KorPdfObject page = doc->read_obj(id);
    std::string dict = page.dict;
    try {
      Korvane::add_fonts_to_page_resources(*doc, document_mutex, result_mutex, replaced,
                                           {{"/AHOVCJ+F", 9}}, page, dict, &memo);
      const std::string wrapped =
          Korvane::wrap_page_contents(*doc, dict, next, next + 1, next + 2);
      replaced[page.num] = std::to_string(page.num) + " 0 obj\n" + wrapped + "\nendobj\n";
    } catch (const std::exception&) {
      // Resources, a dictionary or a /Contents entry that cannot be read: the call is refused
      // with an error.
    }
  }
  // The saved states of each page's content, counted as the page worker counts them.
  for (size_t index = 0; index < doc->page_ids.size(); ++index) {
    bool decoded = true;
    KorExtract::graphics_state_balance(
        KorExtract::page_content_checked(*doc, static_cast<int>(index), decoded));
  }
  doc->save_incremental_update(replaced, {});
  return 0;
}
