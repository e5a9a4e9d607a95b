#include "pdf/document_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ARENA_PIECES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ARENA_PIECES 1
#endif
#endif

namespace KorExtract {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;
// The first block uses small pages, so that a document that keeps little keeps little
// resident; later blocks are huge-page blocks that double up to the largest size.
[[maybe_unused]] constexpr size_t kFirstBlock = size_t(256) << 10;
[[maybe_unused]] constexpr size_t kLargestBlock = size_t(64) << 20;
// Beyond any real document; the sanitizer's allocator would report larger requests instead
// of failing them.
[[maybe_unused]] constexpr size_t kLargestPiece = size_t(1) << 40;

size_t round_up(size_t n, size_t unit) {
  if (n > SIZE_MAX - unit) throw std::bad_alloc();
  return (n + unit - 1) / unit * unit;
}

}  // namespace

DocumentArena::~DocumentArena() {
  for (const auto& block : blocks_) munmap(block.first, block.second);
  for (const auto& piece : pieces_)
    ::operator delete(piece.address, std::align_val_t(piece.alignment));
}

size_t DocumentArena::mapped_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t total = 0;
  for (const auto& block : blocks_) total += block.second;
  for (const auto& piece : pieces_) total += piece.size;
  return total;
}

std::pair<char*, size_t> DocumentArena::map_block(size_t bytes) {
  const bool huge = bytes >= kHugePage;
  const size_t size = round_up(bytes, huge ? kHugePage : kPage);
  // A huge block is over-mapped by one huge page and trimmed to an aligned start, since only
  // aligned 2 MiB ranges can become huge pages.
  const size_t span = huge ? size + kHugePage : size;
  if (span < size) throw std::bad_alloc();
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(raw);
  if (huge) {
    char* aligned = reinterpret_cast<char*>(
        (reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1));
    const size_t head = static_cast<size_t>(aligned - start);
    if (head) munmap(start, head);
    const size_t tail = span - head - size;
    if (tail) munmap(aligned + size, tail);
    start = aligned;
#ifdef MADV_HUGEPAGE
    madvise(start, size, MADV_HUGEPAGE);  // advice only: without huge pages all still works
#endif
  }
  try {
    blocks_.emplace_back(start, size);
  } catch (...) {
    munmap(start, size);
    throw;
  }
  return {start, size};
}

void* DocumentArena::do_allocate(size_t bytes, size_t alignment) {
  if (bytes == 0) bytes = 1;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kPage)
    throw std::bad_alloc();
  std::lock_guard<std::mutex> lock(mutex_);
#ifdef KORVANE_ARENA_PIECES
  if (bytes > kLargestPiece) throw std::bad_alloc();
  void* piece = ::operator new(bytes, std::align_val_t(alignment));
  try {
    pieces_.push_back(Piece{piece, bytes, alignment});
  } catch (...) {
    ::operator delete(piece, std::align_val_t(alignment));
    throw;
  }
  return piece;
#else
  auto fits = [&]() -> char* {
    if (!cursor_) return nullptr;
    uintptr_t at = (reinterpret_cast<uintptr_t>(cursor_) + alignment - 1) & ~(alignment - 1);
    char* p = reinterpret_cast<char*>(at);
    if (p > end_ || static_cast<size_t>(end_ - p) < bytes) return nullptr;
    return p;
  };
  if (char* p = fits()) {
    cursor_ = p + bytes;
    return p;
  }
  if (next_block_size_ == 0) next_block_size_ = kFirstBlock;
  // A request larger than half a block gets a block of its own and leaves the current one
  // in use; blocks are page-aligned, so any supported alignment holds at their start.
  if (bytes > next_block_size_ / 2) return map_block(bytes).first;
  auto block = map_block(next_block_size_);
  cursor_ = block.first + bytes;
  end_ = block.first + block.second;
  next_block_size_ = next_block_size_ < kHugePage ? kHugePage
                                                 : std::min(next_block_size_ * 2, kLargestBlock);
  return block.first;
#endif
}

}  // namespace KorExtract
