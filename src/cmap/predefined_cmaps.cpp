#include "cmap/predefined_cmaps.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace KorExtract {
namespace {

constexpr uint64_t kMaxCodePoint = 0x10FFFF;

void add_ranges(const BuiltinCMapRange* ranges, int count, CodeToUnicodeMap& map) {
  for (int i = 0; i < count; ++i) {
    const BuiltinCMapRange& r = ranges[i];
    if (r.high < r.low) continue;
    // Codes that read as negative 32-bit numbers (4-byte UTF-16 codes) cannot be keys.
    if (r.low > 0x7FFFFFFFu) continue;
    const uint64_t high = r.high > 0x7FFFFFFFu ? 0x7FFFFFFFu : r.high;
    for (uint64_t k = r.low; k <= high; ++k) {
      const uint64_t value = uint64_t{r.out} + (k - r.low);
      if (value > kMaxCodePoint) break;  // only grows from here
      if (value == 0) continue;
      map[static_cast<int>(k)] = {static_cast<int>(value)};
    }
  }
}

void add_one_to_many(const BuiltinCMap& cmap, CodeToUnicodeMap& map) {
  const int64_t pool_count = cmap.value_pool_count;
  for (int i = 0; i < cmap.one_to_many_count; ++i) {
    const BuiltinCMapOneToMany& e = cmap.one_to_many[i];
    if (e.code < 0 || int64_t{e.index} >= pool_count) continue;
    const int64_t n = cmap.value_pool[e.index];
    if (n <= 0 || int64_t{e.index} + n + 1 > pool_count) continue;
    std::vector<int> values;
    for (int64_t k = 1; k <= n; ++k) {
      const int32_t v = cmap.value_pool[e.index + k];
      if (v >= 1 && v <= static_cast<int32_t>(kMaxCodePoint)) values.push_back(v);
    }
    if (!values.empty()) map[e.code] = std::move(values);
  }
}

const CodeToUnicodeMap& empty_map() {
  static const CodeToUnicodeMap empty;
  return empty;
}

// Entries are only ever added, and unordered_map keeps references to its elements valid across
// rehashing, so handed-out references survive later insertions by other threads.
struct PredefinedCMapCache {
  std::mutex mutex;
  std::unordered_map<std::string, CodeToUnicodeMap> maps;
};

PredefinedCMapCache& cache() {
  static PredefinedCMapCache instance;
  return instance;
}

}  // namespace

void builtin_cmap_release(const BuiltinCMap*) {}

CodeToUnicodeMap convert_builtin_cmap(const BuiltinCMap& cmap) {
  CodeToUnicodeMap map;
  add_ranges(cmap.ranges, cmap.range_count, map);
  add_ranges(cmap.extra_ranges, cmap.extra_range_count, map);
  add_one_to_many(cmap, map);
  return map;
}

const CodeToUnicodeMap& load_system_unicode_cmap_by_name(const std::string& name) {
  PredefinedCMapCache& c = cache();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.maps.find(name);
    if (it != c.maps.end()) return it->second;
  }
  const BuiltinCMap* record = nullptr;
  for (const BuiltinCMapTableEntry& entry : builtin_cmap_table) {
    if (name == entry.name) {
      record = entry.cmap;
      break;
    }
  }
  if (record == nullptr) return empty_map();
  // Converting outside the lock keeps other names served meanwhile; on a race the entry stored
  // first wins and this copy is dropped.
  CodeToUnicodeMap converted = convert_builtin_cmap(*record);
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.maps.emplace(name, std::move(converted)).first->second;
}

const CodeToUnicodeMap& load_collection_unicode_cmap(const std::string& registry_ordering) {
  if (registry_ordering == "Adobe-CNS1") return load_system_unicode_cmap_by_name("Adobe-CNS1-UCS2");
  if (registry_ordering == "Adobe-GB1") return load_system_unicode_cmap_by_name("Adobe-GB1-UCS2");
  if (registry_ordering == "Adobe-Japan1" || registry_ordering == "Adobe-Japan2")
    return load_system_unicode_cmap_by_name("Adobe-Japan1-UCS2");
  if (registry_ordering == "Adobe-Korea1")
    return load_system_unicode_cmap_by_name("Adobe-Korea1-UCS2");
  return empty_map();
}

}  // namespace KorExtract
