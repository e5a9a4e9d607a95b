// While one lives, malloc serves every block from its heaps and maps none alone, however large:
// the blocks then lie in memory the allocator hands out again. glibc only (elsewhere nothing
// changes).
#pragma once

namespace korvane_test {

class HeapOnlyMalloc {
 public:
  HeapOnlyMalloc();
  ~HeapOnlyMalloc();
  HeapOnlyMalloc(const HeapOnlyMalloc&) = delete;
  HeapOnlyMalloc& operator=(const HeapOnlyMalloc&) = delete;
};

}  // namespace korvane_test
