#include "cmap/cid_cmaps.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "cmap/builtin_cmap.h"

namespace KorExtract {
namespace {

// Our own data has chains of at most three; the bound only guards against a broken table.
constexpr int kMaxUsecmapChain = 8;

const BuiltinCMap* find_record(const std::string& name) {
  for (const BuiltinCMapTableEntry& e : cid_cmap_table) {
    if (name == e.name) return e.cmap;
  }
  // The Unicode-keyed CMaps of that table map Unicode to CIDs too; the Adobe collections and
  // TrueType-UCS2 map the other way and are no encodings.
  if (name.rfind("Uni", 0) != 0 && name.rfind("Identity-", 0) != 0) return nullptr;
  for (const BuiltinCMapTableEntry& e : builtin_cmap_table) {
    if (name == e.name) return e.cmap;
  }
  return nullptr;
}

void add_ranges(const BuiltinCMapRange* ranges, int count, std::vector<CidCMapRange>& out) {
  for (int i = 0; i < count; ++i) {
    if (ranges[i].high >= ranges[i].low) out.push_back({ranges[i].low, ranges[i].high, ranges[i].out});
  }
}

std::unique_ptr<CidCMap> build(const std::string& name, const BuiltinCMap* record) {
  auto cmap = std::make_unique<CidCMap>();
  cmap->name = name;
  cmap->wmode = record->wmode;
  for (int depth = 0; record != nullptr && depth < kMaxUsecmapChain; ++depth) {
    std::vector<CidCMapRange> level;
    add_ranges(record->ranges, record->range_count, level);
    add_ranges(record->extra_ranges, record->extra_range_count, level);
    std::sort(level.begin(), level.end(),
              [](const CidCMapRange& a, const CidCMapRange& b) { return a.low < b.low; });
    cmap->levels.push_back(std::move(level));
    if (cmap->codespace.empty()) {
      for (int i = 0; i < record->codespace_count && i < 40; ++i) {
        const BuiltinCMapCodespace& c = record->codespace[i];
        cmap->codespace.push_back({c.num_bytes, c.low, c.high});
      }
    }
    record = record->usecmap_name[0] != '\0' ? find_record(record->usecmap_name) : nullptr;
  }
  // The order the codespace parser gives: longest codes first.
  std::sort(cmap->codespace.begin(), cmap->codespace.end(),
            [](const KorCodeSpaceRange& a, const KorCodeSpaceRange& b) {
              if (a.num_bytes != b.num_bytes) return a.num_bytes > b.num_bytes;
              if (a.low != b.low) return a.low < b.low;
              return a.high < b.high;
            });
  return cmap;
}

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<CidCMap>> cmaps;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

bool CidCMap::lookup(uint32_t code, uint32_t& cid) const {
  for (const std::vector<CidCMapRange>& level : levels) {
    // The ranges of one level do not overlap: only the last one starting at or below the code
    // can hold it.
    auto it = std::upper_bound(level.begin(), level.end(), code,
                               [](uint32_t c, const CidCMapRange& r) { return c < r.low; });
    if (it == level.begin()) continue;
    --it;
    if (code <= it->high) {
      cid = it->cid + (code - it->low);
      return true;
    }
  }
  return false;
}

std::vector<std::pair<uint32_t, uint32_t>> CidCMap::code_pairs(size_t limit) const {
  std::map<uint32_t, uint32_t> pairs;
  for (const std::vector<CidCMapRange>& level : levels) {
    for (const CidCMapRange& r : level) {
      for (uint64_t code = r.low; code <= r.high; ++code) {
        if (pairs.size() >= limit) break;
        pairs.emplace(static_cast<uint32_t>(code), static_cast<uint32_t>(r.cid + (code - r.low)));
      }
    }
  }
  return {pairs.begin(), pairs.end()};
}

const CidCMap* load_predefined_cid_cmap(const std::string& name) {
  Cache& c = cache();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    const auto it = c.cmaps.find(name);
    if (it != c.cmaps.end()) return it->second.get();
  }
  const BuiltinCMap* record = find_record(name);
  if (record == nullptr) return nullptr;
  std::unique_ptr<CidCMap> built = build(name, record);
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.cmaps.emplace(name, std::move(built)).first->second.get();
}

}  // namespace KorExtract
