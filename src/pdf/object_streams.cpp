#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/object_stream_pairs.h"
#include "pdf/short_lock.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {
namespace {

// Object streams being loaded on this thread, innermost last. An object stream's /Length or
// /DecodeParms may live in another object stream; this stack stops re-entry into a stream
// already being loaded and bounds how deep such chains go.
thread_local std::vector<int> t_loading_objstms;

struct LoadingGuard {
  explicit LoadingGuard(int id) { t_loading_objstms.push_back(id); }
  ~LoadingGuard() { t_loading_objstms.pop_back(); }
};

}  // namespace

std::vector<std::pair<int, int>> object_stream_pairs(const std::vector<uint8_t>& decoded, int n,
                                                     int first) {
  std::vector<std::pair<int, int>> entries;
  if (n <= 0 || first < 0 || decoded.size() < static_cast<size_t>(first)) return entries;
  // The header is the first /First bytes, cut at a NUL.
  const char* header = reinterpret_cast<const char*>(decoded.data());
  const char* header_end = header;
  const char* limit = header + first;
  while (header_end < limit && *header_end != '\0') ++header_end;

  const char* p = header;
  for (int i = 0; i < n; ++i) {
    const char* end = nullptr;
    long num = kv_strtol_bounded(p, header_end, &end);
    if (end == p) break;
    p = end;
    long rel = kv_strtol_bounded(p, header_end, &end);
    if (end == p) break;
    p = end;
    // Numbers outside int are refused: a wrapped number could name an unrelated object.
    if (num > 0 && num <= INT_MAX && rel >= 0 && rel <= INT_MAX)
      entries.emplace_back(static_cast<int>(num), static_cast<int>(rel));
  }
  return entries;
}

std::string object_stream_text(const std::vector<uint8_t>& decoded, int first,
                               const std::vector<std::pair<int, int>>& pairs, size_t index) {
  if (index >= pairs.size()) return {};
  const long long offset = pairs[index].second;
  long long end = static_cast<long long>(decoded.size());
  for (const auto& pair : pairs) {
    const long long other = static_cast<long long>(first) + pair.second;
    if (pair.second > offset && other < end) end = other;
  }
  const long long start = static_cast<long long>(first) + offset;
  if (start >= end) return {};
  return trim_whitespace(std::string(reinterpret_cast<const char*>(decoded.data()) + start,
                                     static_cast<size_t>(end - start)));
}

void KorPdfDocument::load_objstm(int stream_id) {
  {
    const auto lock = lock_briefly(objstm_mutex);
    if (objstm_cache.count(stream_id)) return;
  }
  if (std::find(t_loading_objstms.begin(), t_loading_objstms.end(), stream_id) !=
      t_loading_objstms.end())
    return;
  if (t_loading_objstms.size() >= static_cast<size_t>(limits::max_objstm_nesting())) return;
  LoadingGuard guard(stream_id);

  const std::optional<uint64_t> off = object_offset(stream_id);
  if (!off || *off > SIZE_MAX) return;
  // Only the decoded data is kept.
  KorPdfObject stream_obj = read_obj_from_offset(stream_id, static_cast<size_t>(*off));
  if (!stream_obj.has_stream || stream_obj.dict.empty()) return;

  std::vector<uint8_t> decoded = decode_stream(stream_obj.stream, stream_obj.dict, this);
  if (decoded.empty()) decoded = std::move(stream_obj.stream);
  if (decoded.empty()) return;

  int n = find_int_after_key(stream_obj.dict, "/N", -1);
  int first = find_int_after_key(stream_obj.dict, "/First", -1);
  if (n <= 0 || first < 0 || decoded.size() < static_cast<size_t>(first)) return;

  std::vector<std::pair<int, int>> entries = object_stream_pairs(decoded, n, first);
  if (entries.empty()) return;

  ObjStreamInfo info;
  info.first = first;
  info.entries = std::move(entries);
  info.data = std::move(decoded);
  info.sorted_offsets.reserve(info.entries.size());
  for (const auto& entry : info.entries) info.sorted_offsets.push_back(entry.second);
  // Offsets are usually listed in ascending order already.
  if (!std::is_sorted(info.sorted_offsets.begin(), info.sorted_offsets.end()))
    std::sort(info.sorted_offsets.begin(), info.sorted_offsets.end());
  info.sorted_offsets.erase(std::unique(info.sorted_offsets.begin(), info.sorted_offsets.end()),
                            info.sorted_offsets.end());
  // first_position is filled by the first read that needs it: the index in objstm_entries
  // names the pair directly on almost every read.

  const auto lock = lock_briefly(objstm_mutex);
  if (objstm_cache.count(stream_id)) return;
  // Past the document's budget the stream is stored without its objects, so that they read
  // as missing instead of being decoded again on every read.
  if (objstm_kept_bytes + info.data.size() > limits::objstm_keep_budget(size)) {
    objstm_cache.try_emplace(stream_id);
    return;
  }
  objstm_kept_bytes += info.data.size();
  // The first thread to store wins.
  auto [slot, inserted] = objstm_cache.try_emplace(stream_id, std::move(info));
  if (!inserted) return;
  const ObjStreamInfo& stored = slot->second;
  // An object that the cross-reference data places in another stream stays there: this one
  // holds an older copy. Only this stream's own entries take the pair's true position.
  for (size_t i = 0; i < stored.entries.size(); ++i) {
    const ObjStreamEntry here{stream_id, static_cast<int>(i)};
    auto [it, added] = objstm_entries.try_emplace(stored.entries[i].first, here);
    if (!added && it->second.stream_obj == stream_id) it->second = here;
  }
}

KorPdfObject KorPdfDocument::read_obj_from_objstm(int id) {
  KorPdfObject obj;
  obj.num = id;
  obj.gen = 0;

  int stream_id = 0;
  bool loaded = false;
  {
    const auto lock = lock_briefly(objstm_mutex);
    auto it = objstm_entries.find(id);
    if (it == objstm_entries.end()) return obj;
    stream_id = it->second.stream_obj;
    loaded = objstm_cache.count(stream_id) != 0;
  }
  if (!loaded) load_objstm(stream_id);

  ObjStreamInfo* info = nullptr;
  long long offset = -1;
  {
    const auto lock = lock_briefly(objstm_mutex);
    auto cached = objstm_cache.find(stream_id);
    if (cached == objstm_cache.end()) return obj;
    info = &cached->second;
    auto it = objstm_entries.find(id);
    int index = it == objstm_entries.end() ? -1 : it->second.index;
    if (index >= 0 && static_cast<size_t>(index) < info->entries.size() &&
        info->entries[index].first == id) {
      offset = info->entries[index].second;
    } else {
      // Filled once, under the lock, by the first read that misses the index.
      if (info->first_position.empty()) {
        for (size_t i = 0; i < info->entries.size(); ++i)
          info->first_position.emplace(info->entries[i].first, static_cast<int>(i));
      }
      auto pos = info->first_position.find(id);
      if (pos == info->first_position.end()) return obj;
      offset = info->entries[pos->second].second;
    }
  }
  if (offset < 0) return obj;

  // A stored stream never changes and is never removed, so its data is read without the lock.
  long long start = static_cast<long long>(info->first) + offset;
  long long end = static_cast<long long>(info->data.size());
  auto next = std::upper_bound(info->sorted_offsets.begin(), info->sorted_offsets.end(),
                               static_cast<int>(offset));
  if (next != info->sorted_offsets.end())
    end = std::min(end, static_cast<long long>(info->first) + *next);
  if (start >= end) return obj;
  {
    const auto lock = lock_briefly(objstm_mutex);
    const size_t length = static_cast<size_t>(end - start);
    if (info->text_handed_out + length > limits::objstm_text_budget(info->data.size())) return obj;
    info->text_handed_out += length;
  }

  std::string text(reinterpret_cast<const char*>(info->data.data()) + start,
                   static_cast<size_t>(end - start));
  obj.body = trim_whitespace(text);
  obj.dict = extract_first_dict(obj.body);
  return obj;
}

}  // namespace KorExtract
