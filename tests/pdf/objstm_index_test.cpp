#include "pdf/objstm_index.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

using namespace KorExtract;

namespace {

using Reference = std::map<int, ObjStreamEntry>;

void expect_same(const ObjStmIndex& index, const Reference& ref, const char* what) {
  ASSERT_EQ(index.size(), ref.size()) << what;
  ASSERT_EQ(index.empty(), ref.empty()) << what;
  auto it = index.begin();
  for (const auto& [number, entry] : ref) {
    ASSERT_NE(it, index.end()) << what;
    ASSERT_EQ(it->first, number) << what;
    ASSERT_EQ(it->second.stream_obj, entry.stream_obj) << what << " " << number;
    ASSERT_EQ(it->second.index, entry.index) << what << " " << number;
    ++it;
  }
  ASSERT_EQ(it, index.end()) << what;
  // Backwards from the end visits the same numbers in reverse.
  auto back = ref.rbegin();
  for (auto r = index.rbegin(); r != index.rend(); ++r, ++back) {
    ASSERT_NE(back, ref.rend()) << what;
    ASSERT_EQ(r->first, back->first) << what;
  }
  ASSERT_EQ(back, ref.rend()) << what;
}

// Random operations on the index and on std::map, over numbers drawn from a distribution
// that makes the table grow (ascending and dense), stay small (huge or negative numbers),
// or mix both.
TEST(ObjStmIndex, BehavesLikeAnOrderedMap) {
  struct Profile {
    const char* name;
    int low, high;  // numbers drawn from [low, high]
    bool ascending;
  };
  const Profile profiles[] = {
      {"dense ascending", 1, 70000, true},
      {"dense random", 0, 5000, false},
      {"wide", -50, INT_MAX, false},
      {"negative and small", -100, 100, false},
      {"sparse then dense", 1, 200000, false},
  };
  std::mt19937 rng(7);
  for (const Profile& p : profiles) {
    ObjStmIndex index;
    Reference ref;
    std::uniform_int_distribution<long long> pick(p.low, p.high);
    int next = p.low;
    for (int step = 0; step < 20000; ++step) {
      const int number = p.ascending ? next++ : static_cast<int>(pick(rng));
      const ObjStreamEntry entry{static_cast<int>(rng() % 1000), step};
      switch (rng() % 5) {
        case 0: {
          auto [it, inserted] = index.emplace(number, entry);
          auto [rit, rinserted] = ref.emplace(number, entry);
          ASSERT_EQ(inserted, rinserted) << p.name;
          ASSERT_EQ(it->first, number);
          ASSERT_EQ(it->second.index, rit->second.index);
          break;
        }
        case 1:
          index.insert_or_assign(number, entry);
          ref.insert_or_assign(number, entry);
          break;
        case 2:
          index[number] = entry;
          ref[number] = entry;
          break;
        case 3: {
          ASSERT_EQ(index.count(number), ref.count(number)) << p.name << " " << number;
          auto found = index.find(number);
          ASSERT_EQ(found == index.end(), ref.find(number) == ref.end());
          break;
        }
        default:
          index.emplace_hint(index.end(), number, entry);
          ref.emplace_hint(ref.end(), number, entry);
          break;
      }
      if (step % 4000 == 0) expect_same(index, ref, p.name);
    }
    expect_same(index, ref, p.name);
    if (!ref.empty()) {
      EXPECT_EQ(index.rbegin()->first, ref.rbegin()->first) << p.name;
    }
    index.clear();
    ref.clear();
    expect_same(index, ref, p.name);
  }
}

TEST(ObjStmIndex, AtAndEdges) {
  ObjStmIndex index;
  EXPECT_THROW((void)index.at(3), std::out_of_range);
  EXPECT_EQ(index.begin(), index.end());
  // A huge number stays out of the table; a later dense run grows the table past nothing.
  index[INT_MAX] = {1, 2};
  index[0] = {3, 4};
  index[-1] = {5, 6};
  EXPECT_EQ(index.at(INT_MAX).index, 2);
  EXPECT_EQ(index.at(0).stream_obj, 3);
  EXPECT_EQ(index.begin()->first, -1);
  EXPECT_EQ(index.rbegin()->first, INT_MAX);
  EXPECT_EQ(std::next(index.begin(), 2)->first, INT_MAX);
  const ObjStmIndex& view = index;
  EXPECT_EQ(view.at(-1).index, 6);
  EXPECT_EQ(view.find(7), view.end());
  // Numbers the map held move into the table as it grows over them, keeping their entries.
  index[5000] = {9, 9};
  for (int n = 1; n <= 3000; ++n) index.emplace(n, {n, n});
  EXPECT_EQ(index.at(5000).stream_obj, 9);
  EXPECT_EQ(index.size(), 3000u + 4u);
  int previous = INT_MIN;
  for (const auto& e : view) {
    EXPECT_LT(previous, e.first);
    previous = e.first;
  }
}

}  // namespace
