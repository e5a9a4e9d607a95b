/*
 * Tests DocumentArena as a source of aligned, writable pieces. The pieces come in mixed sizes, on
 * one thread or on several at once, and the arena also backs a std::pmr container. Requests it
 * cannot meet throw std::bad_alloc and map nothing. expect_disjoint_and_intact is the shared
 * check: each piece must still hold its fill byte, index times 7 plus 1, and no two pieces may
 * overlap.
 */
#include "pdf/document_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory_resource>
#include <new>
#include <thread>
#include <vector>

using namespace KorExtract;

namespace {

// One allocation as the test recorded it: its start address and length.
struct Piece {
  uint8_t* at;
  size_t size;
};

// Every piece is aligned, writable and overlaps no other; the fill pattern survives.
void expect_disjoint_and_intact(std::vector<Piece> pieces) {
  // The fill is checked before sorting because each expected byte comes from the piece's index in
  // the caller's order; piece 3, for example, holds 22.
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (size_t k = 0; k < pieces[i].size; ++k)
      ASSERT_EQ(pieces[i].at[k], static_cast<uint8_t>(i * 7 + 1)) << "piece " << i;
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.at < b.at; });
  // After sorting by address, each piece must end at or before the next one starts.
  for (size_t i = 1; i < pieces.size(); ++i)
    ASSERT_LE(pieces[i - 1].at + pieces[i - 1].size, pieces[i].at);
}

TEST(DocumentArena, PiecesOfEverySizeAreAlignedAndDisjoint) {
  struct Request {
    size_t size;
    size_t alignment;
  };
  // Small pieces, pieces around the block sizes, and ones that get blocks of their own.
  const Request requests[] = {{0, 1},          {1, 1},         {3, 2},         {44, 8},
                              {100, 16},       {4096, 4096},   {5000, 64},     {131073, 8},
                              {262144, 8},     {(1u << 20) + 3, 8}, {(3u << 20) + 5, 16},
                              {17, 4},         {(9u << 20), 8}, {12, 4}};
  DocumentArena arena;
  std::vector<Piece> pieces;
  for (int round = 0; round < 3; ++round) {
    for (const Request& r : requests) {
      auto* p = static_cast<uint8_t*>(arena.allocate(r.size, r.alignment));
      // The fill written here matches what expect_disjoint_and_intact expects for this piece's
      // index.
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % r.alignment, 0u) << r.size;
      const uint8_t fill = static_cast<uint8_t>(pieces.size() * 7 + 1);
      std::memset(p, fill, r.size);
      pieces.push_back({p, r.size});
    }
  }
  expect_disjoint_and_intact(pieces);
  // Each of the three rounds asks for 9 MiB and for 3 MiB plus 5 bytes, so at least 3 × 12582912 =
  // 37748736 bytes must be mapped.
  EXPECT_GE(arena.mapped_bytes(), 3 * ((9u << 20) + (3u << 20)));
}

// An alignment of 3 is no power of two, and 8192 is refused although 4096 was served in the
// previous test. A failed request maps nothing, as the zero count confirms.
TEST(DocumentArena, RefusesWhatItCannotGive) {
  DocumentArena arena;
  EXPECT_THROW((void)arena.allocate(16, 3), std::bad_alloc);
  EXPECT_THROW((void)arena.allocate(16, 8192), std::bad_alloc);
  EXPECT_THROW((void)arena.allocate(SIZE_MAX - 10, 8), std::bad_alloc);
  EXPECT_EQ(arena.mapped_bytes(), 0u);
  EXPECT_NE(arena.allocate(16, 8), nullptr);  // still usable afterwards
}

TEST(DocumentArena, ContainersOnItFromSeveralThreads) {
  DocumentArena arena;
  constexpr int kThreads = 4;
  std::vector<std::vector<Piece>> per_thread(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        // Sizes run from 1 to 20000 and differ by thread, so the threads ask for different sizes
        // at once.
        const size_t size = 1 + static_cast<size_t>((i * 7919 + t * 104729) % 20000);
        auto* p = static_cast<uint8_t*>(arena.allocate(size, 8));
        std::memset(p, 0, size);
        per_thread[t].push_back({p, size});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<Piece> all;
  for (auto& pieces : per_thread) all.insert(all.end(), pieces.begin(), pieces.end());
  // The threads only zeroed their pieces, so the fill is written here in the merged order the
  // checker uses.
  for (size_t i = 0; i < all.size(); ++i) std::memset(all[i].at, static_cast<uint8_t>(i * 7 + 1), all[i].size);
  expect_disjoint_and_intact(all);

  // Each map node comes from the arena; 100000 nodes exercise many small requests in a row.
  std::pmr::map<int, int> index(&arena);
  for (int i = 0; i < 100000; ++i) index.emplace(i, i * 2);
  index.clear();  // gives nothing back piece by piece; the arena frees all at the end
  index[5] = 1;
  EXPECT_EQ(index.at(5), 1);
}

}  // namespace
