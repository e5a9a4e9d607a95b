// Reads every object of arbitrary bytes: the object reader, object streams and the stream
// decoder must neither crash, hang nor run out of memory on any input.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/number_readers.h"
#include "pdf/stream_decoder.h"

using KorExtract::KorPdfDocument;

namespace {

// A tiny stand-in for the cross-reference reader: every "N G obj" that begins a line (after
// white space) is an object header; the first header of a number wins.
void scan_headers(const uint8_t* data, size_t size, KorExtract::ObjectOffsets& offsets) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while ((pos = bytes.find("obj", pos)) != std::string_view::npos) {
    if (pos > 0 && KorExtract::is_text_space(static_cast<unsigned char>(bytes[pos - 1]))) {
      size_t line = bytes.find_last_of("\r\n", pos);
      line = line == std::string_view::npos ? 0 : line + 1;
      int num = 0, gen = 0;
      const char* text = bytes.data();
      if (KorExtract::kv_parse_obj_header_bounded(text + line, text + pos + 3, num, gen))
        offsets.emplace(num, line);
    }
    pos += 3;
  }
}

// Objects listed in the header of every object stream found at those offsets.
void scan_object_streams(KorPdfDocument& doc) {
  for (auto& [num, offset] : doc.xref_offsets) {
    KorExtract::KorPdfObject obj = doc.read_obj_from_offset(num, offset);
    if (!obj.has_stream || obj.dict.find("/ObjStm") == std::string::npos) continue;
    std::vector<uint8_t> decoded = KorExtract::decode_stream(obj.stream, obj.dict, nullptr);
    if (decoded.empty()) decoded = obj.stream;
    int n = KorExtract::find_int_after_key(obj.dict, "/N", -1);
    int first = KorExtract::find_int_after_key(obj.dict, "/First", -1);
    if (n <= 0 || first < 0 || static_cast<size_t>(first) > decoded.size()) continue;
    const char* p = reinterpret_cast<const char*>(decoded.data());
    const char* limit = p + first;
    for (int i = 0; i < n; ++i) {
      const char* end = nullptr;
      long id = KorExtract::kv_strtol_bounded(p, limit, &end);
      if (end == p) break;
      p = end;
      KorExtract::kv_strtol_bounded(p, limit, &end);
      if (end == p) break;
      p = end;
      if (id > 0 && id <= INT32_MAX)
        doc.objstm_entries.emplace(static_cast<int>(id), KorPdfDocument::ObjStreamEntry{num, i});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_shared<KorPdfDocument>();
  doc->owned.assign(data, data + size);
  doc->data = doc->owned.empty() ? nullptr : doc->owned.data();
  doc->size = doc->owned.size();
  scan_headers(doc->data, doc->size, doc->xref_offsets);
  scan_object_streams(*doc);

  std::vector<int> ids;
  for (auto& entry : doc->xref_offsets) ids.push_back(entry.first);
  for (auto& entry : doc->objstm_entries) ids.push_back(entry.first);
  for (int id : ids) {
    KorExtract::KorPdfObject obj = doc->read_obj(id);
    if (obj.has_stream) KorExtract::decode_stream(obj.stream, obj.dict, doc.get());
  }
  return 0;
}
