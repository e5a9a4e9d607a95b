/*
 * Checks the built-in CMap records and the Unicode maps converted from them. It covers the record
 * table's names, usecmap names, list sizes and codespaces, along with sample converted values and
 * exact-name lookup. It also checks that collection names lead to the right map, and that the
 * cache of converted maps hands out the same stable reference to every thread. kCounts must keep
 * the order of builtin_cmap_table, because the first and last tests pair the two by index.
 */
#include "cmap/predefined_cmaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace KorExtract {
namespace {

// One row per built-in record: its wmode and usecmap name as stored, then the sizes of its range,
// extra-range, one-to-many and value-pool lists. The last field, entries, is the size of the map
// that load_system_unicode_cmap_by_name returns for that name.
struct RecordCounts {
  const char* name;
  int wmode;
  const char* usecmap;
  int ranges, extra_ranges, one_to_many, pool, entries;
};

// The data set that the module carries: list sizes of each record and of its converted map.
const RecordCounts kCounts[] = {
    {"Adobe-CNS1-UCS2", 0, "", 15903, 1695, 0, 0, 19088},
    {"Adobe-GB1-UCS2", 0, "", 13702, 6, 0, 0, 30284},
    {"Adobe-Japan1-UCS2", 0, "", 16762, 384, 1361, 4553, 23058},
    {"Adobe-Korea1-UCS2", 0, "", 8353, 0, 537, 1848, 18076},
    {"Identity-H", 0, "", 1, 0, 0, 0, 65535},
    {"Identity-V", 1, "Identity-H", 0, 0, 0, 0, 0},
    {"TrueType-UCS2", 0, "", 138, 0, 0, 0, 255},
    {"UniCNS-UCS2-H", 0, "UniCNS-X", 37, 0, 0, 0, 37},
    {"UniCNS-UCS2-V", 1, "UniCNS-UCS2-H", 13, 0, 0, 0, 20},
    {"UniCNS-UTF16-H", 0, "UniCNS-X", 1687, 1728, 0, 0, 3731},
    {"UniCNS-UTF16-V", 1, "UniCNS-UTF16-H", 13, 0, 0, 0, 20},
    {"UniGB-UCS2-H", 0, "UniGB-X", 2, 0, 0, 0, 3},
    {"UniGB-UCS2-V", 1, "UniGB-UCS2-H", 24, 0, 0, 0, 36},
    {"UniGB-UTF16-H", 0, "UniGB-X", 62, 8, 0, 0, 1372},
    {"UniGB-UTF16-V", 1, "UniGB-UTF16-H", 23, 0, 0, 0, 35},
    {"UniJIS-UCS2-H", 0, "UniJIS-X", 55, 0, 0, 0, 57},
    {"UniJIS-UCS2-V", 1, "UniJIS-UCS2-H", 195, 0, 0, 0, 251},
    {"UniJIS-UCS2-HW-H", 0, "UniJIS-UCS2-H", 4, 0, 0, 0, 96},
    {"UniJIS-UCS2-HW-V", 1, "UniJIS-UCS2-H", 199, 0, 0, 0, 347},
    {"UniJIS-UTF16-H", 0, "UniJIS-X", 5067, 426, 0, 0, 5644},
    {"UniJIS-UTF16-V", 1, "UniJIS-UTF16-H", 215, 0, 0, 0, 288},
    {"UniKS-UCS2-H", 0, "UniKS-X", 0, 0, 0, 0, 0},
    {"UniKS-UCS2-V", 1, "UniKS-UCS2-H", 18, 0, 0, 0, 38},
    {"UniKS-UTF16-H", 0, "UniKS-X", 162, 0, 0, 0, 162},
    {"UniKS-UTF16-V", 1, "UniKS-UTF16-H", 18, 0, 0, 0, 38},
};

TEST(PredefinedCMaps, RecordsAndConvertedSizes) {
  // ASSERT rather than EXPECT, since with different counts the index loop below would read past
  // the end of one array.
  ASSERT_EQ(std::size(kCounts), kBuiltinCMapCount);
  for (size_t i = 0; i < kBuiltinCMapCount; ++i) {
    const RecordCounts& c = kCounts[i];
    const BuiltinCMap& r = *builtin_cmap_table[i].cmap;
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(builtin_cmap_table[i].name, c.name);
    EXPECT_STREQ(r.name, c.name);
    EXPECT_STREQ(r.usecmap_name, c.usecmap);
    // Records are checked as stored: refs is -1 and usecmap is null for each, so the parent is
    // named only by usecmap_name.
    EXPECT_EQ(r.refs, -1);
    EXPECT_EQ(r.usecmap, nullptr);
    EXPECT_EQ(r.wmode, c.wmode);
    EXPECT_EQ(r.range_count, c.ranges);
    EXPECT_EQ(r.extra_range_count, c.extra_ranges);
    EXPECT_EQ(r.one_to_many_count, c.one_to_many);
    EXPECT_EQ(r.value_pool_count, c.pool);
    // The converted size need not follow the range count. Identity-H has one range yet 65535
    // entries. Identity-V's converted map is empty although it names Identity-H as its usecmap.
    EXPECT_EQ(load_system_unicode_cmap_by_name(c.name).size(), static_cast<size_t>(c.entries));
  }
}

TEST(PredefinedCMaps, Codespaces) {
  // Returns the codespaces of the record with exactly this name, each as {num_bytes, low, high}.
  // It returns an empty list when no record matches or the record has none.
  auto spaces = [](const char* name) {
    for (const auto& e : builtin_cmap_table) {
      if (std::strcmp(e.name, name) == 0) {
        std::vector<std::vector<uint32_t>> out;
        for (int i = 0; i < e.cmap->codespace_count; ++i) {
          const auto& s = e.cmap->codespace[i];
          out.push_back({static_cast<uint32_t>(s.num_bytes), s.low, s.high});
        }
        return out;
      }
    }
    return std::vector<std::vector<uint32_t>>{};
  };
  using V = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(spaces("Identity-H"), (V{{2, 0, 0xFFFF}}));
  EXPECT_EQ(spaces("Adobe-GB1-UCS2"), (V{{2, 0, 0xFFFF}}));
  EXPECT_EQ(spaces("UniKS-UCS2-H"), (V{{2, 0, 0xD7FF}, {2, 0xE000, 0xFFFF}}));
  // The UTF-16 record places a four-byte space between two two-byte spaces. The four-byte space
  // packs a high and a low surrogate into one 32-bit bound, so its range covers every surrogate
  // pair.
  EXPECT_EQ(spaces("UniJIS-UTF16-H"), (V{{2, 0, 0xD7FF}, {4, 0xD800DC00, 0xDBFFDFFF}, {2, 0xE000, 0xFFFF}}));
  EXPECT_TRUE(spaces("Identity-V").empty());
  EXPECT_TRUE(spaces("TrueType-UCS2").empty());
}

TEST(PredefinedCMaps, Values) {
  const auto& identity = load_system_unicode_cmap_by_name("Identity-H");
  EXPECT_EQ(identity.at(0x41), std::vector<int>{0x41});
  EXPECT_EQ(identity.at(0xFFFF), std::vector<int>{0xFFFF});
  // Code 0 is left out of Identity-H, while the top code 0xFFFF maps to itself.
  EXPECT_EQ(identity.count(0), 0u);
  for (const char* name : {"Adobe-CNS1-UCS2", "Adobe-GB1-UCS2", "Adobe-Japan1-UCS2", "Adobe-Korea1-UCS2"})
    EXPECT_EQ(load_system_unicode_cmap_by_name(name).at(0), std::vector<int>{0xFFFD}) << name;
  // One-to-many entries convert into several values; CID 0x1F7D of Adobe-Japan1-UCS2 gives two
  // code points.
  EXPECT_EQ(load_system_unicode_cmap_by_name("Adobe-Japan1-UCS2").at(0x1F7D), (std::vector<int>{0x30, 0x2E}));
  EXPECT_EQ(load_system_unicode_cmap_by_name("Adobe-Korea1-UCS2").at(1), std::vector<int>{0x20});
  const auto& tt = load_system_unicode_cmap_by_name("TrueType-UCS2");
  // TrueType-UCS2 has gaps: code 2 has no entry at all.
  EXPECT_EQ(tt.count(2), 0u);
  EXPECT_EQ(tt.at(3), std::vector<int>{0x20});     // space
  EXPECT_EQ(tt.at(36), std::vector<int>{0x41});    // A
  EXPECT_EQ(tt.at(257), std::vector<int>{0x111});  // dcroat
  // No 4-byte UTF-16 code survives the conversion.
  for (const auto& [code, values] : load_system_unicode_cmap_by_name("UniJIS-UTF16-H")) {
    EXPECT_GE(code, 0);
    EXPECT_LE(code, 0xFFFF);
  }
}

TEST(PredefinedCMaps, NamesAndCollections) {
  // Lookup needs the exact name. Lower case, a leading slash, a trailing space, an empty name, a
  // parent-only name such as UniKS-X and an unknown name all give an empty map.
  for (const char* name : {"identity-h", "/Identity-H", "Identity-H ", "", "UniKS-X", "Adobe-Identity-UCS"})
    EXPECT_TRUE(load_system_unicode_cmap_by_name(name).empty()) << name;
  // The same address on a repeated call shows that each name's converted map is cached.
  EXPECT_EQ(&load_system_unicode_cmap_by_name("Identity-H"), &load_system_unicode_cmap_by_name("Identity-H"));
  // Adobe-Japan2 also leads to the Japan1 map. Each other Adobe collection leads to its -UCS2
  // record, and names without a record or in lower case give an empty map.
  EXPECT_EQ(&load_collection_unicode_cmap("Adobe-Japan2"), &load_system_unicode_cmap_by_name("Adobe-Japan1-UCS2"));
  EXPECT_EQ(&load_collection_unicode_cmap("Adobe-Japan1"), &load_system_unicode_cmap_by_name("Adobe-Japan1-UCS2"));
  EXPECT_EQ(&load_collection_unicode_cmap("Adobe-CNS1"), &load_system_unicode_cmap_by_name("Adobe-CNS1-UCS2"));
  EXPECT_EQ(&load_collection_unicode_cmap("Adobe-GB1"), &load_system_unicode_cmap_by_name("Adobe-GB1-UCS2"));
  EXPECT_EQ(&load_collection_unicode_cmap("Adobe-Korea1"), &load_system_unicode_cmap_by_name("Adobe-Korea1-UCS2"));
  EXPECT_TRUE(load_collection_unicode_cmap("Adobe-Identity").empty());
  EXPECT_TRUE(load_collection_unicode_cmap("adobe-gb1").empty());
}

// References handed out stay valid while other threads insert further names, and every thread
// sees the same entry for a name.
TEST(PredefinedCMaps, CacheIsSafeAcrossThreads) {
  // One slot per thread and record: slot t * kBuiltinCMapCount + i holds the address that thread t
  // got for record i.
  std::vector<const CodeToUnicodeMap*> seen(8 * kBuiltinCMapCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &seen] {
      for (size_t k = 0; k < kBuiltinCMapCount; ++k) {
        // Each thread starts three records further on than the one before, so threads ask for
        // different names at once and cache insertions overlap with reads.
        size_t i = (k + t * 3) % kBuiltinCMapCount;
        const CodeToUnicodeMap& m = load_system_unicode_cmap_by_name(builtin_cmap_table[i].name);
        seen[t * kBuiltinCMapCount + i] = &m;
        // The volatile store keeps the size read from being optimised away, so the reference is
        // really used while other threads may insert.
        volatile size_t sz = m.size();  // read through the reference while others insert
        (void)sz;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t i = 0; i < kBuiltinCMapCount; ++i) {
    // Every thread's address must equal thread 0's. The size is then checked against kCounts, so
    // the one shared entry is also the fully converted map.
    for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[t * kBuiltinCMapCount + i], seen[i]);
    EXPECT_EQ(seen[i]->size(), static_cast<size_t>(kCounts[i].entries));
  }
}

}  // namespace
}  // namespace KorExtract
