#include "support/heap_only_malloc.h"

#include <cstdlib>  // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane_test {

#if defined(__GLIBC__)
// glibc's own limit on blocks mapped alone, which the destructor puts back.
constexpr int kGlibcMmapMax = 65536;

HeapOnlyMalloc::HeapOnlyMalloc() { mallopt(M_MMAP_MAX, 0); }
HeapOnlyMalloc::~HeapOnlyMalloc() { mallopt(M_MMAP_MAX, kGlibcMmapMax); }
#else
HeapOnlyMalloc::HeapOnlyMalloc() = default;
HeapOnlyMalloc::~HeapOnlyMalloc() = default;
#endif

}  // namespace korvane_test
