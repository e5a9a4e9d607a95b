#include "redact/superseded_streams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"
#include "pdf/dict_walk.h"
#include "pdf/number_readers.h"
#include "pdf/object_revisions.h"
#include "pdf/page_content_streams.h"
#include "pdf/ref_values.h"

namespace korvane {

namespace {

bool holds_other_objects(const std::string& dict) {
  const std::string type = KorExtract::find_name_after_key(dict, "/Type");
  return type == "ObjStm" || type == "XRef";
}

// The object numbers a page draws as content, read from its dictionary without loading any
// stream: the references of its /Contents value, and those of an array object it names.
void page_contents_refs(KorExtract::KorPdfDocument& doc, int page_id, std::set<int>& out) {
  const std::string dict = doc.read_obj_dict(page_id);
  bool walked = false;
  size_t at = KorExtract::find_top_level_key(dict, "/Contents", walked);
  if (!walked) at = dict.find("/Contents");
  if (at == std::string::npos) return;
  const std::string value = dict.substr(at + 9);
  size_t first = 0;
  while (first < value.size() && KorExtract::is_pdf_space(static_cast<uint8_t>(value[first]))) {
    ++first;
  }
  std::vector<int> refs;
  if (first < value.size() && value[first] == '[') {
    KorExtract::parse_ref_array_text(value, refs);
  } else {
    const int id = KorExtract::KorPdfDocument::parse_ref_id_after_key(dict.substr(at), "/Contents");
    if (id > 0) {
      refs.push_back(id);
      if (doc.read_obj_dict(id).empty()) {  // an array object, not a stream
        KorExtract::parse_ref_array_text(doc.read_obj(id).body, refs);
      }
    }
  }
  out.insert(refs.begin(), refs.end());
}

// Where the data of the stream object defined at offset lies: the object is read as the
// document reads it, and its data is found again right after one of its first "stream"
// keywords. Object and cross-reference streams are never blanked.
std::optional<std::pair<uint64_t, uint64_t>> stream_data_at(KorExtract::KorPdfDocument& doc,
                                                            const uint8_t* bytes, size_t size,
                                                            int num, uint64_t offset) {
  if (offset >= size) return std::nullopt;
  const KorExtract::KorPdfObject obj = doc.read_obj_from_offset(num, static_cast<size_t>(offset));
  if (obj.num != num || !obj.has_stream || obj.stream.empty() || holds_other_objects(obj.dict)) {
    return std::nullopt;
  }
  const size_t length = obj.stream.size();
  const void* header_end = memmem(bytes + offset, std::min<size_t>(size - offset, 160), "obj", 3);
  if (header_end == nullptr) return std::nullopt;
  size_t from = static_cast<size_t>(static_cast<const uint8_t*>(header_end) - bytes) + 3;
  // The keyword follows the dictionary, so the search never runs on into the rest of the file:
  // each definition costs its own size, not the file's.
  const size_t limit = std::min(size, from + obj.dict.size() + 256);
  // A few keywords at most: the dictionary's strings may quote the word.
  for (int tries = 0; tries < 16 && from < limit; ++tries) {
    const void* hit = memmem(bytes + from, limit - from, "stream", 6);
    if (hit == nullptr) break;
    const size_t keyword = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
    from = keyword + 6;
    if (keyword >= 3 && std::memcmp(bytes + keyword - 3, "end", 3) == 0) continue;
    const size_t start = KorExtract::past_end_of_line(bytes, size, keyword + 6);
    if (start <= size && length <= size - start &&
        std::memcmp(bytes + start, obj.stream.data(), length) == 0) {
      return std::make_pair(static_cast<uint64_t>(start), static_cast<uint64_t>(length));
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<uint64_t, uint64_t>> stream_data_ranges(KorExtract::KorPdfDocument& doc,
                                                              const std::set<int>& nums) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  const uint8_t* bytes = doc.data;
  const size_t size = doc.size;
  for (const auto& [num, offsets] : KorExtract::object_definition_offsets(doc, nums)) {
    for (const uint64_t offset : offsets) {
      if (const auto range = stream_data_at(doc, bytes, size, num, offset)) {
        ranges.push_back(*range);
      }
    }
  }
  return ranges;
}

KorExtract::SupersededData find_superseded_data(KorExtract::KorPdfDocument& doc,
                                                const KorExtract::PageContentMap& pages,
                                                const std::set<int>& rewritten) {
  KorExtract::SupersededData out;
  std::set<int> old_contents;
  for (const auto& [index, content] : pages) {
    if (index < 0 || static_cast<size_t>(index) >= doc.page_ids.size()) continue;
    for (const auto& obj : KorExtract::page_content_streams(doc, index)) {
      old_contents.insert(obj->num);
    }
  }
  // A stream another page still draws stays as it is.
  std::set<int> still_drawn;
  for (size_t i = 0; i < doc.page_ids.size(); ++i) {
    if (pages.count(static_cast<int>(i)) == 0) page_contents_refs(doc, doc.page_ids[i], still_drawn);
  }
  std::set<int> blank;
  for (const int num : old_contents) {
    if (num <= 0 || still_drawn.count(num) > 0 || rewritten.count(num) > 0) continue;
    const auto obj = doc.read_shared_obj(num);
    if (!obj->has_stream || holds_other_objects(obj->dict)) continue;
    out.null_objects.emplace_back(num, obj->gen);
    blank.insert(num);
  }
  for (const int num : rewritten) {
    if (num > 0) blank.insert(num);
  }
  out.blanked = stream_data_ranges(doc, blank);
  return out;
}

}  // namespace korvane
