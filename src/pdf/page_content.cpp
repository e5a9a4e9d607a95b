// The decoded content of one page: its /Contents streams joined in order, a stream named
// twice drawn twice.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/page_content_streams.h"
#include "pdf/limits.h"
#include "pdf/pdf_values.h"
#include "pdf/ref_values.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

namespace {

// Appends the content stream objects reachable from id, depth first in array order. A stream
// is appended as often as an array names it, as every entry draws it; an array held in an
// object of its own is followed once, so that arrays naming each other can neither loop nor
// multiply. Such arrays are followed with an explicit stack. The objects are shared with the
// cache, so that their stream data is not copied.
void collect_contents_streams(KorPdfDocument& doc, int id, std::set<int>& visited_arrays,
                              std::vector<std::shared_ptr<const KorPdfObject>>& streams) {
  std::vector<int> pending{id};
  while (!pending.empty()) {
    const int cur = pending.back();
    pending.pop_back();
    if (cur <= 0 || visited_arrays.count(cur) != 0) continue;
    std::shared_ptr<const KorPdfObject> held = doc.read_shared_obj(cur);
    const KorPdfObject& obj = *held;
    if (obj.has_stream) {
      streams.push_back(std::move(held));
      continue;
    }
    visited_arrays.insert(cur);
    std::vector<int> refs;
    parse_ref_array_text(obj.body, refs);
    if (refs.empty()) parse_ref_array_text(obj.dict, refs);
    pending.insert(pending.end(), refs.rbegin(), refs.rend());
  }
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
  const std::shared_ptr<const KorPdfObject> page = doc.read_shared_obj(doc.page_ids[index]);
  std::set<int> visited_arrays;
  // The page's own /Contents: a stream, an array object, or an array of them in place.
  std::vector<int> refs;
  if (const std::optional<PdfDictEntry> contents = find_dict_entry(page->dict, "/Contents")) {
    const PdfValue& value = contents->value;
    if (value.kind == PdfValueKind::kReference && value.ref_num > 0) {
      refs.push_back(value.ref_num);
    } else if (value.kind == PdfValueKind::kArray) {
      append_array_references(page->dict, value, refs);
    }
  }
  for (const int ref : refs) collect_contents_streams(doc, ref, visited_arrays, streams);
  return streams;
}

std::vector<uint8_t> page_content_checked(KorPdfDocument& doc, int page_index, bool& decoded) {
  decoded = true;
  std::vector<uint8_t> out;
  const std::vector<std::shared_ptr<const KorPdfObject>> streams =
      page_content_streams(doc, page_index);
  // A stream named more than once is decoded once: a long array naming one stream again and
  // again would otherwise decode it at every entry.
  std::map<int, int> uses;
  for (const auto& obj : streams) ++uses[obj->num];
  std::map<int, std::vector<uint8_t>> decoded_repeats;
  for (size_t s = 0; s < streams.size(); ++s) {
    const std::shared_ptr<const KorPdfObject>& obj = streams[s];
    if (obj->stream.empty()) continue;
    std::vector<uint8_t> own;
    const std::vector<uint8_t>* decoded_bytes = &own;
    if (auto held = decoded_repeats.find(obj->num); held != decoded_repeats.end()) {
      decoded_bytes = &held->second;
    } else {
      bool cut_at_bound = false;
      bool failed = false;
      own = decode_stream(obj->stream, obj->dict, &doc, SIZE_MAX, &cut_at_bound, &failed);
      // Data cut short decodes to what it held up to its end, as other readers show it.
      // Output stopped at a bound is only the start of what they show, and a stream whose
      // filters give nothing at all has no content: its raw bytes are no operators, even when
      // they look so. A stream that decodes completely to nothing (a Flate stream of no
      // bytes) is empty.
      if (cut_at_bound || failed) decoded = false;
      if (uses[obj->num] > 1) {
        decoded_bytes = &(decoded_repeats[obj->num] = std::move(own));
      }
    }
    const std::vector<uint8_t>& bytes = *decoded_bytes;
    if (bytes.empty()) continue;
    if (doc.page_ids.empty()) return own;  // a fallback page is its one stream
    if (bytes.size() >= limits::kMaxPageContentBytes - out.size() - 1) {
      decoded = false;  // the rest of the page is left out
      break;
    }
    // Streams are joined as readers join them, with one space between: a comment at the end
    // of one runs on into the next stream's first line, a string cut between two is one
    // string (holding the space), and a name, number or keyword cut between two is two.
    if (!out.empty()) out.push_back(' ');
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // A line end after the last stream ends a comment or keyword there, as the data's end would.
  if (!out.empty()) out.push_back('\n');
  return out;
}

std::vector<uint8_t> KorPdfDocument::get_page_content(int page_index) {
  bool decoded = true;
  return page_content_checked(*this, page_index, decoded);
}

}  // namespace KorExtract
