#include "module/own_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/heap_only_malloc.h"

namespace {

struct Free {
  void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<char, Free>;

Block allocate(size_t bytes) {
  Block block(static_cast<char*>(std::malloc(bytes)));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Only a block that glibc mapped alone counts, for no more bytes than it holds: not a block from
// a heap, whatever its size, nor a pointer into a block behind words that read like glibc's.
TEST(OwnMapping, OnlyABlockMappedAloneForWhatItHolds) {
  constexpr size_t kLarge = size_t{40} << 20;  // above the largest threshold glibc maps alone at
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const Block large = allocate(kLarge);
  const Block small = allocate(64);
  Block from_heap;
  {
    const korvane_test::HeapOnlyMalloc heap_only;
    from_heap = allocate(kLarge);
  }
  // Two pages into the large block, after the two words glibc puts before a block it mapped
  // alone, as they would read for a mapping of four pages starting there.
  char* const inner = large.get() + 2 * page;
  const size_t words[2] = {0, 4 * page | 2};
  std::memcpy(inner - sizeof(words), words, sizeof(words));

  struct Case {
    const char* name;
    const void* block;
    size_t bytes;
    bool own;
  };
  const Case cases[] = {
      {"large block", large.get(), kLarge, KorExtract::kGlibcMalloc},
      {"small block", small.get(), 64, false},
      {"large block from the heap", from_heap.get(), kLarge, false},
      {"inside a block", inner, 64, false},
      {"more than the block holds", large.get(), kLarge + 2 * page, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KorExtract::has_own_mapping(c.block, c.bytes), c.own) << c.name;
  }
}

}  // namespace
