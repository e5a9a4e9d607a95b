#include "module/piece_store.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "module/own_mapping.h"
#include "support/heap_bytes.h"
#include "support/heap_only_malloc.h"
#include "support/vm_flags.h"

namespace {

using KorExtract::PieceStore;

// A text of size bytes that differs from every other (seed) at every position.
std::string pattern(size_t size, int seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (i * 7 + seed) % 53);
  return text;
}

// Heap bytes given back since before: 0 when the heap grew.
size_t freed_since(size_t before) {
  return korvane_test::heap_growth(korvane_test::live_heap_bytes(), before);
}

// Pieces kept by several threads at once, small, empty, up to a block's quarter, past it (a
// block of their own) and enough to fill several blocks, each read back whole once all are in;
// then released by the threads at once, which gives back at least every byte kept.
TEST(PieceStore, KeepsEveryPieceWholeAcrossThreadsAndBlocks) {
  const size_t sizes[] = {0,
                          1,
                          4096,
                          PieceStore::kBlockBytes / 4,
                          PieceStore::kBlockBytes / 4 + 1,
                          PieceStore::kBlockBytes / 3,
                          PieceStore::kScratchBytes + 17};
  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  PieceStore store;
  std::vector<std::vector<std::string_view>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < std::size(sizes); ++k) {
          std::string scratch = store.borrow();
          EXPECT_TRUE(scratch.empty());  // a spare comes back cleared
          scratch += pattern(sizes[k], t * 100 + round * 10 + static_cast<int>(k));
          kept[t].push_back(store.keep(std::move(scratch)));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  size_t kept_bytes = 0;
  for (int t = 0; t < kThreads; ++t) {
    size_t i = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (size_t k = 0; k < std::size(sizes); ++k, ++i) {
        EXPECT_TRUE(kept[t][i] == pattern(sizes[k], t * 100 + round * 10 + static_cast<int>(k)))
            << "thread " << t << " round " << round << " size " << sizes[k];
        kept_bytes += sizes[k];
      }
    }
  }
  threads.clear();
  const size_t before = korvane_test::live_heap_bytes();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::string_view piece : kept[t]) store.release(piece);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GE(freed_since(before), kept_bytes);
}

// Released pieces free their block once all its pieces are released, and not before: the
// allocator gets a block back at each last release; the other blocks' pieces stay whole, and a
// piece kept after the newest block was freed goes to a new one.
TEST(PieceStore, ReleasedBlocksGoWhileTheOthersStay) {
  const size_t size = PieceStore::kBlockBytes / 10;  // ten to a block
  PieceStore store;
  std::vector<std::string_view> kept;
  for (int i = 0; i < 25; ++i) {  // two full blocks and half of a third
    std::string scratch = store.borrow();
    scratch += pattern(size, i);
    kept.push_back(store.keep(std::move(scratch)));
  }
  // Releases pieces [from, to) and says how many heap bytes that gave back.
  const auto release = [&](int from, int to) {
    const size_t before = korvane_test::live_heap_bytes();
    for (int i = from; i < to; ++i) store.release(kept[i]);
    return freed_since(before);
  };
  store.release(std::string_view());  // nothing kept: ignored
  EXPECT_LT(release(0, 9), size) << "a block freed while one of its pieces is still kept";
  EXPECT_GE(release(9, 10), PieceStore::kBlockBytes) << "the first block's last release";
  for (int i = 10; i < 25; ++i) EXPECT_TRUE(kept[i] == pattern(size, i)) << i;
  EXPECT_GE(release(20, 25), PieceStore::kBlockBytes) << "the newest block, half filled";
  std::string scratch = store.borrow();
  scratch += pattern(size, 99);
  const std::string_view late = store.keep(std::move(scratch));
  EXPECT_TRUE(late == pattern(size, 99));
  for (int i = 10; i < 20; ++i) EXPECT_TRUE(kept[i] == pattern(size, i)) << i;
  EXPECT_GE(release(10, 20), PieceStore::kBlockBytes) << "the second block";
  EXPECT_TRUE(late == pattern(size, 99));
}

// A block takes huge-page advice ("hg") only where malloc mapped it alone, and the advice goes
// with the block once its pieces are released; a block from malloc's heaps, which malloc hands
// out again (to Python too), takes none.
TEST(PieceStore, BlocksAdvisedOnlyWhereTheAdviceGoesWithThem) {
  for (const bool heap_only : {false, true}) {
    std::optional<korvane_test::HeapOnlyMalloc> guard;
    if (heap_only) guard.emplace();
    PieceStore store;
    std::string scratch = store.borrow();
    scratch += pattern(size_t{4} << 20, 0);
    const std::string_view kept = store.keep(std::move(scratch));
    guard.reset();
    const void* const page = korvane_test::first_huge_page(kept.data());
    const std::string flags = korvane_test::vm_flags_at(page);
    ASSERT_FALSE(flags.empty()) << "no mapping found in /proc/self/smaps";
    EXPECT_EQ(korvane_test::advised_huge(flags), KorExtract::kGlibcMalloc && !heap_only)
        << flags << (heap_only ? " (heap only)" : "");
    store.release(kept);
    EXPECT_FALSE(korvane_test::advised_huge(korvane_test::vm_flags_at(page)))
        << (heap_only ? "heap only" : "");
  }
}

}  // namespace
