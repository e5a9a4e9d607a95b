// The decoded content of one page: its /Contents streams, each once, joined in order.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "pdf/byte_classes.h"
#include "pdf/content_stream_end.h"
#include "pdf/dict_text.h"
#include "pdf/dict_walk.h"
#include "pdf/document.h"
#include "pdf/inflate.h"
#include "pdf/page_content_streams.h"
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

// Data whose one filter is FlateDecode and that holds nothing but the line end before
// "endstream", or inflates, whole, to nothing: a stream written empty (blank pages often are),
// not one that fails to decode.
bool is_empty_flate_stream(const KorPdfObject& obj) {
  if (expand_filter_name(find_name_after_key(obj.dict, "/Filter")) != "FlateDecode") return false;
  if (std::all_of(obj.stream.begin(), obj.stream.end(), is_pdf_space)) return true;
  const InflateResult inflated = KorInflate::inflate(obj.stream, 1);
  return inflated.complete && inflated.bytes.empty();
}

}  // namespace

std::vector<std::shared_ptr<const KorPdfObject>> page_content_streams(KorPdfDocument& doc,
                                                                      int page_index) {
  std::vector<std::shared_ptr<const KorPdfObject>> streams;
  if (page_index < 0) return streams;
  const size_t index = static_cast<size_t>(page_index);
  if (doc.page_ids.empty()) {
    if (index >= doc.fallback_content_ids.size()) return streams;
    std::shared_ptr<const KorPdfObject> obj = doc.read_shared_obj(doc.fallback_content_ids[index]);
    if (obj->has_stream) streams.push_back(std::move(obj));
    return streams;
  }
  if (index >= doc.page_ids.size()) return streams;
  const KorPdfObject page = doc.read_obj(doc.page_ids[index]);
  std::vector<int> refs = doc.parse_ref_array_after_key(page.dict, "/Contents");
  if (refs.empty()) {
    const int id = KorPdfDocument::parse_ref_id_after_key(page.dict, "/Contents");
    if (id > 0) refs.push_back(id);
  }
  if (refs.empty()) {
    // The first "/Contents" may be an annotation's text inside /Annots: take the page's own.
    bool walked = false;
    const size_t own = find_top_level_key(page.dict, "/Contents", walked);
    if (own != std::string::npos) {
      refs = doc.parse_ref_array_after_key(page.dict.substr(own), "/Contents");
    }
  }
  std::set<int> visited;
  for (const int ref : refs) collect_contents_streams(doc, ref, visited, streams);
  return streams;
}

std::vector<uint8_t> page_content_checked(KorPdfDocument& doc, int page_index, bool& decoded) {
  decoded = true;
  std::vector<uint8_t> out;
  const std::vector<std::shared_ptr<const KorPdfObject>> streams =
      page_content_streams(doc, page_index);
  for (size_t s = 0; s < streams.size(); ++s) {
    const std::shared_ptr<const KorPdfObject>& obj = streams[s];
    if (obj->stream.empty()) continue;
    bool cut_at_bound = false;
    std::vector<uint8_t> bytes =
        decode_stream(obj->stream, obj->dict, &doc, SIZE_MAX, &cut_at_bound);
    // Data cut short decodes to what it held up to its end, as other readers show it. Output
    // stopped at a bound is only the start of what they show, and a stream whose filters give
    // nothing at all has no content: its raw bytes are no operators, even when they look so.
    if (cut_at_bound || (bytes.empty() && !is_empty_flate_stream(*obj))) decoded = false;
    if (bytes.empty()) continue;
    if (doc.page_ids.empty()) return bytes;  // a fallback page is its one stream
    if (bytes.size() >= limits::kMaxPageContentBytes - out.size()) {
      decoded = false;  // the rest of the page is left out
      break;
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    // A string or name cut between two streams reads as one token, without a line feed in it.
    // The last stream ends the page: there is nothing to join it to.
    if (s + 1 == streams.size() || !content_ends_inside_token(bytes)) out.push_back('\n');
  }
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  return out;
}

std::vector<uint8_t> KorPdfDocument::get_page_content(int page_index) {
  bool decoded = true;
  return page_content_checked(*this, page_index, decoded);
}

}  // namespace KorExtract
