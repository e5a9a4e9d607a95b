// The decoded content of one page: its /Contents streams, each once, joined in order.
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "pdf/dict_walk.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/ref_values.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

namespace {

// Appends the content stream objects reachable from id, depth first in array order, each
// once. Arrays held in separate objects are followed with an explicit stack. The objects are
// shared with the cache, so that their stream data is not copied.
void collect_contents_streams(KorPdfDocument& doc, int id, std::set<int>& visited,
                              std::vector<std::shared_ptr<const KorPdfObject>>& streams) {
  std::vector<int> pending{id};
  while (!pending.empty()) {
    const int cur = pending.back();
    pending.pop_back();
    if (cur <= 0 || !visited.insert(cur).second) continue;
    std::shared_ptr<const KorPdfObject> held = doc.read_shared_obj(cur);
    const KorPdfObject& obj = *held;
    if (obj.has_stream) {
      streams.push_back(std::move(held));
      continue;
    }
    std::vector<int> refs;
    parse_ref_array_text(obj.body, refs);
    if (refs.empty()) parse_ref_array_text(obj.dict, refs);
    pending.insert(pending.end(), refs.rbegin(), refs.rend());
  }
}

std::vector<uint8_t> stream_content(KorPdfDocument& doc, const KorPdfObject& obj) {
  std::vector<uint8_t> decoded = decode_stream(obj.stream, obj.dict, &doc);
  if (decoded.empty()) return obj.stream;
  return decoded;
}

}  // namespace

std::vector<uint8_t> KorPdfDocument::get_page_content(int page_index) {
  std::vector<uint8_t> out;
  if (page_index < 0) return out;
  const size_t index = static_cast<size_t>(page_index);
  if (page_ids.empty()) {
    if (index >= fallback_content_ids.size()) return out;
    const auto obj_held = read_shared_obj(fallback_content_ids[index]);
    const KorPdfObject& obj = *obj_held;
    if (!obj.has_stream || obj.stream.empty()) return out;
    return stream_content(*this, obj);
  }
  if (index >= page_ids.size()) return out;
  const KorPdfObject page = read_obj(page_ids[index]);
  std::vector<int> refs = parse_ref_array_after_key(page.dict, "/Contents");
  if (refs.empty()) {
    const int id = parse_ref_id_after_key(page.dict, "/Contents");
    if (id > 0) refs.push_back(id);
  }
  if (refs.empty()) {
    // The first "/Contents" may be an annotation's text inside /Annots: take the page's own.
    bool walked = false;
    const size_t own = find_top_level_key(page.dict, "/Contents", walked);
    if (own != std::string::npos) refs = parse_ref_array_after_key(page.dict.substr(own), "/Contents");
  }
  std::set<int> visited;
  std::vector<std::shared_ptr<const KorPdfObject>> streams;
  for (const int ref : refs) collect_contents_streams(*this, ref, visited, streams);
  for (const std::shared_ptr<const KorPdfObject>& obj : streams) {
    if (obj->stream.empty()) continue;
    const std::vector<uint8_t> bytes = stream_content(*this, *obj);
    if (bytes.size() >= limits::kMaxPageContentBytes - out.size()) break;
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back('\n');
  }
  return out;
}

}  // namespace KorExtract
