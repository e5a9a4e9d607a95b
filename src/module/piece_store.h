// Where the page texts of one whole-document call wait until they become one str. Each page
// is written into a scratch string that the call's pages reuse, then copied into large blocks
// advised for huge pages where malloc mapped them alone: a few hundred MiB of page JSON
// written into fresh heap memory faulted once per 4 KiB, twice over while each string grew.
// Everything is freed with the store, which lives for one call.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace KorExtract {

class PieceStore {
 public:
  PieceStore() = default;
  PieceStore(const PieceStore&) = delete;
  PieceStore& operator=(const PieceStore&) = delete;

  // An empty string to write one piece into: one that an earlier piece gave back, its capacity
  // kept, when there is one. Any thread.
  std::string borrow();
  // Copies scratch into the store and takes scratch back for the next borrow. The view stays
  // valid as long as the store, or until it is released. Any thread.
  std::string_view keep(std::string scratch);

  // Says that a kept piece has been read for the last time: a block is freed once all its
  // pieces are, so that the str being filled from them gets memory just used instead of new
  // pages. Any thread; a piece is released once at most; an empty view is ignored.
  // get_all_dicts_json, `bench/worker_scaling.py --rows get_all_dicts_json --rounds 4`, two
  // alternations with the build before: median speedup pgfmanual.pdf 3.46/2.98 -> 4.44/4.72,
  // source2e.pdf 3.35/4.90 -> 5.23/4.86 (a 614 MB str, whose fresh pages cost most of the fill).
  void release(std::string_view piece);

  // Pieces are packed into blocks of this size; a piece over a quarter of it gets its own.
  static constexpr size_t kBlockBytes = size_t{32} << 20;
  // What a new scratch string reserves: most pages' JSON; a larger page grows it once, as the
  // scratch is reused. A 4 MiB reservation advised for huge pages would make every worker
  // fault a 2 MiB page anew on every call whatever its pages need: `bench/worker_scaling.py
  // --rows get_all_dicts_json --rounds 4`, two alternations, median speedup freeculture.pdf
  // 6.39/5.53 with 256 KiB, 5.73/4.31 with 4 MiB; pgfmanual.pdf 4.75/4.76 against 4.33/3.80.
  static constexpr size_t kScratchBytes = size_t{256} << 10;

 private:
  // Room for bytes, in the newest block or a new one. Under mutex_.
  char* place(size_t bytes);

  std::mutex mutex_;  // held for a bump of free_ or a spare's hand-over only
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  static constexpr size_t kHugePage = size_t{2} << 20;

  struct Block {
    std::unique_ptr<char, Free> data;
    size_t pieces = 0;    // kept in it
    size_t released = 0;  // of those, released
  };
  std::vector<Block> blocks_;
  std::map<const char*, size_t> block_at_;  // block start -> index in blocks_
  char* free_ = nullptr;  // the unused rest of the newest block
  size_t free_bytes_ = 0;
  size_t newest_ = 0;  // that block's index in blocks_
  std::vector<std::string> spares_;
};

}  // namespace KorExtract
