/*
 * Wraps madvise so that the whole pages of a buffer get huge-page advice or are faulted in
 * writable ahead of use. Off Linux, or where the headers lack the advice, both calls do nothing.
 */
#include "module/huge_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace KorExtract {
namespace {

#if defined(__linux__)
// Gives advice to the whole pages of the given size inside [data, data + bytes).
void advise_whole_pages(void* data, size_t bytes, uintptr_t page, int advice) {
  // Rounds the start up and the end down to multiples of the page, which must be a power of two.
  // For example, data 0x1234, bytes 0x3000 and page 0x1000 give 0x2000 to 0x4000.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

}  // namespace

void prefer_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  advise_whole_pages(data, bytes, uintptr_t{2} << 20, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void prefault_for_writing(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  advise_whole_pages(data, bytes, static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)),
                     MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace KorExtract
