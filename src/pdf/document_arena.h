// Memory for what a document keeps until it is destroyed: decoded object streams and the
// object-stream index. Nothing here is freed one piece at a time, so the memory comes in
// large blocks, and blocks of 2 MiB and more are offered to the kernel as huge pages: first
// touching many small pages one by one costs far more than filling them.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <utility>
#include <vector>

namespace KorExtract {

class DocumentArena final : public std::pmr::memory_resource {
 public:
  DocumentArena() = default;
  DocumentArena(const DocumentArena&) = delete;
  DocumentArena& operator=(const DocumentArena&) = delete;
  ~DocumentArena() override;

  // Bytes mapped so far (reserved address space, not all of it touched).
  size_t mapped_bytes() const;

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  // Memory is returned when the arena is destroyed.
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  // Maps a block of at least `bytes`; huge-page-aligned and advised when it is large enough.
  std::pair<char*, size_t> map_block(size_t bytes);

  mutable std::mutex mutex_;  // allocations come from any thread that loads an object stream
  std::vector<std::pair<void*, size_t>> blocks_;
  // Under AddressSanitizer every piece is a heap allocation of its own, so that reads past a
  // piece's end are caught as they would be without the arena.
  struct Piece {
    void* address;
    size_t size;
    size_t alignment;
  };
  std::vector<Piece> pieces_;
  // Unused under AddressSanitizer.
  [[maybe_unused]] char* cursor_ = nullptr;
  [[maybe_unused]] char* end_ = nullptr;
  [[maybe_unused]] size_t next_block_size_ = 0;
};

}  // namespace KorExtract
