/*
 * Under ASan or TSan this returns the sanitizer allocator's live total; otherwise it returns glibc
 * mallinfo2's in-use arena bytes plus the bytes in separately mapped blocks.
 */
#include "support/heap_bytes.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace korvane_test {

size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace korvane_test
