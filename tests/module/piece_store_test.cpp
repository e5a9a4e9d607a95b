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

}  // namespace
