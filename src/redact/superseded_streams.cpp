#include "redact/superseded_streams.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/dict_walk.h"
#include "pdf/number_readers.h"
#include "pdf/page_content_streams.h"
#include "pdf/ref_values.h"

namespace korvane {

namespace {

bool is_space(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_delimiter(uint8_t c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

bool holds_other_objects(const std::string& dict) {
  return dict.find("/ObjStm") != std::string::npos || dict.find("/XRef") != std::string::npos;
}

size_t find_text(const uint8_t* bytes, size_t size, size_t from, const char* text) {
  const size_t n = std::strlen(text);
  if (from >= size) return std::string::npos;
  const void* hit = memmem(bytes + from, size - from, text, n);
  return hit == nullptr ? std::string::npos
                        : static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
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
  while (first < value.size() && is_space(static_cast<uint8_t>(value[first]))) ++first;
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

// The stream's data length when /Length (direct or by reference) ends it just before
// "endstream"; else the distance to the first "endstream".
std::optional<uint64_t> data_length(KorExtract::KorPdfDocument& doc, const uint8_t* bytes,
                                    size_t size, size_t start, const std::string& dict) {
  std::vector<long long> candidates{KorExtract::find_int_after_key(dict, "/Length", -1)};
  const int ref = KorExtract::KorPdfDocument::parse_ref_id_after_key(dict, "/Length");
  if (ref > 0) {
    const std::string body = doc.read_obj(ref).body;
    size_t first = 0;
    while (first < body.size() && is_space(static_cast<uint8_t>(body[first]))) ++first;
    const char* begin = body.data() + first;
    const char* end = nullptr;
    const long v = KorExtract::kv_strtol_bounded(begin, body.data() + body.size(), &end);
    if (end != begin) candidates.push_back(v);
  }
  for (long long length : candidates) {
    if (length < 0 || static_cast<uint64_t>(length) > size - start) continue;
    size_t after = start + static_cast<size_t>(length);
    while (after < size && is_space(bytes[after])) ++after;
    if (size - after >= 9 && std::memcmp(bytes + after, "endstream", 9) == 0) {
      return static_cast<uint64_t>(length);
    }
  }
  const size_t end = find_text(bytes, size, start, "endstream");
  if (end == std::string::npos) return std::nullopt;
  return static_cast<uint64_t>(end - start);
}

}  // namespace

std::vector<std::pair<uint64_t, uint64_t>> stream_data_ranges(KorExtract::KorPdfDocument& doc,
                                                              const uint8_t* bytes, size_t size,
                                                              const std::set<int>& nums) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  if (nums.empty()) return ranges;
  for (size_t pos = find_text(bytes, size, 0, "obj"); pos != std::string::npos;
       pos = find_text(bytes, size, pos + 3, "obj")) {
    if (pos >= 3 && std::memcmp(bytes + pos - 3, "end", 3) == 0) continue;
    // Back over "num gen " to the header's start.
    size_t b = pos;
    while (b > 0 && is_space(bytes[b - 1])) --b;
    const size_t gen_end = b;
    while (b > 0 && is_digit(bytes[b - 1])) --b;
    if (b == gen_end || b == 0 || !is_space(bytes[b - 1])) continue;
    while (b > 0 && is_space(bytes[b - 1])) --b;
    const size_t num_end = b;
    while (b > 0 && is_digit(bytes[b - 1]) && num_end - b < 10) --b;
    if (b == num_end || (b > 0 && !is_space(bytes[b - 1]) && !is_delimiter(bytes[b - 1]))) {
      continue;
    }
    const int num = std::stoi(std::string(reinterpret_cast<const char*>(bytes + b), num_end - b));
    if (nums.count(num) == 0) continue;
    // Its stream keyword, when it comes before the object's end.
    const size_t keyword = find_text(bytes, size, pos + 3, "stream");
    const size_t object_end = find_text(bytes, size, pos + 3, "endobj");
    if (keyword == std::string::npos || (object_end != std::string::npos && keyword > object_end) ||
        (keyword >= 3 && std::memcmp(bytes + keyword - 3, "end", 3) == 0)) {
      continue;  // no stream of its own: an "endstream" came first
    }
    const std::string dict(reinterpret_cast<const char*>(bytes + pos + 3), keyword - pos - 3);
    if (holds_other_objects(dict)) continue;
    size_t start = keyword + 6;
    if (start + 1 < size && bytes[start] == '\r' && bytes[start + 1] == '\n') {
      start += 2;
    } else if (start < size && (bytes[start] == '\n' || bytes[start] == '\r')) {
      ++start;
    }
    if (const auto length = data_length(doc, bytes, size, start, dict)) {
      ranges.emplace_back(start, *length);
    }
  }
  return ranges;
}

KorExtract::SupersededData find_superseded_data(KorExtract::KorPdfDocument& doc,
                                                const KorExtract::PageContentMap& pages,
                                                const KorExtract::StreamBytesMap& streams) {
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
    if (num <= 0 || still_drawn.count(num) > 0 || streams.count(num) > 0) continue;
    const auto obj = doc.read_shared_obj(num);
    if (!obj->has_stream || holds_other_objects(obj->dict)) continue;
    out.null_objects.emplace_back(num, obj->gen);
    blank.insert(num);
  }
  for (const auto& [num, bytes] : streams) {
    if (num > 0) blank.insert(num);
  }
  out.blanked = stream_data_ranges(doc, doc.data, doc.size, blank);
  return out;
}

}  // namespace korvane
