#include "module/piece_store.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using KorExtract::PieceStore;

// A text of size bytes that differs from every other (seed) at every position.
std::string pattern(size_t size, int seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (i * 7 + seed) % 53);
  return text;
}

// Pieces kept by several threads at once, small, empty, up to a block's quarter, past it (a
// block of their own) and enough to fill several blocks, each read back whole once all are in.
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
  for (int t = 0; t < kThreads; ++t) {
    size_t i = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (size_t k = 0; k < std::size(sizes); ++k, ++i) {
        EXPECT_TRUE(kept[t][i] == pattern(sizes[k], t * 100 + round * 10 + static_cast<int>(k)))
            << "thread " << t << " round " << round << " size " << sizes[k];
      }
    }
  }
}

// Released pieces free their block once all its pieces are released; the other blocks' pieces
// stay whole, and a piece kept after the newest block was freed goes to a new one.
TEST(PieceStore, ReleasedBlocksGoWhileTheOthersStay) {
  const size_t size = PieceStore::kBlockBytes / 10;  // ten to a block
  PieceStore store;
  std::vector<std::string_view> kept;
  for (int i = 0; i < 25; ++i) {  // two full blocks and half of a third
    std::string scratch = store.borrow();
    scratch += pattern(size, i);
    kept.push_back(store.keep(std::move(scratch)));
  }
  store.release(std::string_view());  // nothing kept: ignored
  for (int i = 0; i < 10; ++i) store.release(kept[i]);
  for (int i = 10; i < 25; ++i) EXPECT_TRUE(kept[i] == pattern(size, i)) << i;
  for (int i = 20; i < 25; ++i) store.release(kept[i]);
  std::string scratch = store.borrow();
  scratch += pattern(size, 99);
  const std::string_view late = store.keep(std::move(scratch));
  EXPECT_TRUE(late == pattern(size, 99));
  for (int i = 10; i < 20; ++i) EXPECT_TRUE(kept[i] == pattern(size, i)) << i;
  for (int i = 10; i < 20; ++i) store.release(kept[i]);
  EXPECT_TRUE(late == pattern(size, 99));
}

}  // namespace
