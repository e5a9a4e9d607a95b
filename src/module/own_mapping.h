// Whether a heap block lives in a mapping of its own that goes when the block is freed, so that
// advice given to its pages (huge pages) cannot outlive it on memory the allocator hands out
// again. glibc's malloc maps a large block alone (above its mmap threshold, always above
// 32 MiB) and unmaps it on free; Python's allocators pass blocks over 512 bytes to malloc.
#pragma once

#include <cstddef>

namespace KorExtract {

// The C library's malloc is glibc's, whose block layout has_own_mapping reads. The sanitizers
// put allocators of their own in its place (gcc names them with macros, clang as features).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_SANITIZER_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KORVANE_SANITIZER_MALLOC 1
#endif
#endif
#if defined(__GLIBC__) && defined(__linux__) && !defined(KORVANE_SANITIZER_MALLOC)
inline constexpr bool kGlibcMalloc = true;
#else
inline constexpr bool kGlibcMalloc = false;
#endif

// True when block, as malloc returned it and bytes long, is a block glibc mapped alone, and the
// kernel agrees: an anonymous read-write mapping starts at the block's header and holds it
// whole. False for everything else (a block from a heap, a pointer into a block, another
// allocator, a system without /proc/self/maps).
bool has_own_mapping(const void* block, size_t bytes);

}  // namespace KorExtract
