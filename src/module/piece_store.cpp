#include "module/piece_store.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "module/huge_pages.h"
#include "module/own_mapping.h"

namespace KorExtract {

std::string PieceStore::borrow() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!spares_.empty()) {
      std::string spare = std::move(spares_.back());
      spares_.pop_back();
      return spare;
    }
  }
  std::string scratch;
  scratch.reserve(kScratchBytes);
  return scratch;
}

char* PieceStore::place(size_t bytes) {
  if (bytes > free_bytes_) {
    const bool own_block = bytes > kBlockBytes / 4;
    // Whole huge pages only: the unaligned ends of a block faulted per 4 KiB. The block starts
    // at the first whole one of an allocation a huge page larger.
    const size_t size = own_block ? (bytes + kHugePage - 1) / kHugePage * kHugePage : kBlockBytes;
    char* const allocation = static_cast<char*>(std::malloc(size + kHugePage));
    if (allocation == nullptr) throw std::bad_alloc();
    const auto at = reinterpret_cast<uintptr_t>(allocation);
    char* const block = allocation + ((kHugePage - at % kHugePage) % kHugePage);
    blocks_.push_back(Block{std::unique_ptr<char, Free>(allocation)});
    block_at_.emplace(block, blocks_.size() - 1);
    // The advice stays on the memory once the block is freed, so only a block with a mapping of
    // its own takes it; one from malloc's heaps would leave it on memory handed out again.
    // Whole job, five alternating rounds of `bench/worker_scaling.py --rows get_all_dicts_json
    // --rounds 1 --no-independent` (load 2.4-11.7 on 8 cores), median workers' wall time with
    // the advice against without: source2e.pdf 0.79 s / 1.00 s, pgfmanual.pdf 1.04 s / 1.32 s.
    if (has_own_mapping(allocation, size + kHugePage)) prefer_huge_pages(block, size);
    if (own_block) {
      blocks_.back().pieces = 1;
      return block;
    }
    free_ = block;
    free_bytes_ = size;
    newest_ = blocks_.size() - 1;
  }
  ++blocks_[newest_].pieces;
  char* at = free_;
  free_ += bytes;
  free_bytes_ -= bytes;
  return at;
}

std::string_view PieceStore::keep(std::string scratch) {
  std::string_view kept;
  if (!scratch.empty()) {
    char* at = nullptr;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      at = place(scratch.size());
    }
    std::memcpy(at, scratch.data(), scratch.size());
    kept = std::string_view(at, scratch.size());
  }
  scratch.clear();
  std::lock_guard<std::mutex> hold(mutex_);
  spares_.push_back(std::move(scratch));
  return kept;
}

void PieceStore::release(std::string_view piece) {
  if (piece.empty()) return;
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = block_at_.upper_bound(piece.data());
  if (it == block_at_.begin()) return;
  --it;
  Block& block = blocks_[it->second];
  if (++block.released < block.pieces) return;
  // The newest block takes no further piece once freed.
  if (it->second == newest_) {
    free_ = nullptr;
    free_bytes_ = 0;
  }
  block.data.reset();
  block_at_.erase(it);
}

}  // namespace KorExtract
