// The flat table of object offsets behaves as the ordered map it replaced: the first record of
// a number wins whatever order sections come in.
#include "pdf/object_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace KorExtract {
namespace {

using Records = std::vector<std::pair<int, uint64_t>>;

// Builds the expected table: std::map::emplace leaves an existing key alone, so for {{3, 30}, {3,
// 31}} the map keeps 3 → 30.
std::map<int, uint64_t> first_wins(const Records& records) {
  std::map<int, uint64_t> want;
  for (const auto& [num, offset] : records) want.emplace(num, offset);
  return want;
}

TEST(ObjectOffsets, FirstRecordOfANumberWins) {
  const struct {
    const char* name;
    Records records;
  } cases[] = {
      {"ascending", {{1, 10}, {2, 20}, {7, 70}}},
      {"repeated number", {{3, 30}, {3, 31}, {4, 40}, {4, 41}}},
      {"older section after a newer one", {{5, 50}, {6, 60}, {1, 10}, {5, 99}, {2, 20}}},
      {"descending", {{9, 90}, {8, 80}, {7, 70}, {9, 1}}},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    ObjectOffsets table;
    for (const auto& [num, offset] : c.records) table.emplace(num, offset);
    const std::map<int, uint64_t> want = first_wins(c.records);
    // Compares the table with a std::map directly, then checks size, membership, at and find per
    // key.
    EXPECT_TRUE(table == want) << c.name;
    EXPECT_EQ(table.size(), want.size()) << c.name;
    for (const auto& [num, offset] : want) {
      ASSERT_TRUE(table.contains(num)) << c.name << " " << num;
      EXPECT_EQ(table.at(num), offset) << c.name << " " << num;
      EXPECT_EQ(table.find(num)->second, offset) << c.name << " " << num;
    }
    // No case uses 100, so find must return end.
    EXPECT_EQ(table.find(100), table.end()) << c.name;
  }
}

// Long runs in every order, so that the tail is merged in many times, looked up between.
TEST(ObjectOffsets, AgreesWithAMapOverManyShuffledSections) {
  // The fixed seed keeps the sections the same on every run.
  std::mt19937 random(22);
  ObjectOffsets table;
  Records records;
  for (int section = 0; section < 40; ++section) {
    // Starts in 1..5000 and lengths in 1..3000 let runs overlap, so later sections repeat numbers
    // that an earlier record must keep.
    const int first = static_cast<int>(random() % 5000) + 1;
    const int count = static_cast<int>(random() % 3000) + 1;
    const bool descending = random() % 2;
    for (int i = 0; i < count; ++i) {
      const int num = descending ? first + count - i : first + i;
      // Each offset differs by section, so a wrong winner shows up. For example, section 3 with
      // number 12 gives 300012.
      const uint64_t offset = static_cast<uint64_t>(section) * 100000 + num;
      table.emplace(num, offset);
      records.emplace_back(num, offset);
    }
    EXPECT_EQ(table.size(), first_wins(records).size());
    // Size is checked after every section; full equality only on sections 0, 7, 14, 21, 28 and 35.
    if (section % 7 == 0) EXPECT_TRUE(table == first_wins(records)) << section;
  }
  table.seal();
  const std::map<int, uint64_t> want = first_wins(records);
  EXPECT_EQ(table.size(), want.size());
  EXPECT_TRUE(table == want);
  // Checks that reverse iteration starts at the largest number.
  EXPECT_EQ(table.rbegin()->first, want.rbegin()->first);
}

TEST(ObjectOffsets, ChangesInPlace) {
  ObjectOffsets table(std::map<int, uint64_t>{{2, 20}, {4, 40}});
  table.insert_or_assign(5, 50);
  // The second insert_or_assign replaces 50 with 51.
  table.insert_or_assign(5, 51);
  table.insert_or_assign(2, 21);
  EXPECT_EQ(table.at(5), 51u);
  EXPECT_EQ(table.erase(5), 1u);
  // operator[] inserts 3 and overwrites 4's value 40 with 41.
  table[3] = 30;
  table[4] = 41;
  EXPECT_EQ(table.erase(2), 1u);
  // 2 is already gone, so erase reports zero removed.
  EXPECT_EQ(table.erase(2), 0u);
  EXPECT_TRUE(table == (std::map<int, uint64_t>{{3, 30}, {4, 41}}));
  EXPECT_EQ(table.at(3), 30u);
  // A missing number throws std::out_of_range, as with std::map::at.
  EXPECT_THROW(table.at(2), std::out_of_range);
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.begin(), table.end());
}

}  // namespace
}  // namespace KorExtract
