// Heap bytes the process holds right now, for tests that bound what a call keeps or peaks at.
// A sanitizer's allocator counts its own way; either count leaves out freed memory.
#pragma once

#include <cstddef>

namespace korvane_test {

size_t live_heap_bytes();

// b - a, or 0 when the heap shrank.
inline size_t heap_growth(size_t a, size_t b) { return b > a ? b - a : 0; }

}  // namespace korvane_test
