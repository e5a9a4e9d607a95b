#include "module/own_mapping.h"

#if defined(__linux__)
#include <unistd.h>
#endif

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace KorExtract {
namespace {

#if defined(__linux__)
// The end of the anonymous private read-write mapping that starts at start, as the kernel lists
// it in /proc/self/maps ("begin-end perms offset device inode [name]"); 0 when none starts there.
uintptr_t anonymous_mapping_end(uintptr_t start) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const char* const last = line.data() + line.size();
    uintptr_t begin = 0;
    auto read = std::from_chars(line.data(), last, begin, 16);
    if (read.ec != std::errc() || begin != start || read.ptr == last || *read.ptr != '-') {
      continue;
    }
    uintptr_t end = 0;
    read = std::from_chars(read.ptr + 1, last, end, 16);
    if (read.ec != std::errc()) return 0;
    std::istringstream fields(std::string(read.ptr, last));
    std::string perms, offset, device, inode;
    fields >> perms >> offset >> device >> inode;
    return perms == "rw-p" && inode == "0" ? end : 0;
  }
  return 0;
}
#endif

}  // namespace

bool has_own_mapping(const void* block, size_t bytes) {
#if defined(__linux__)
  if (kGlibcMalloc) {
    // glibc writes two words before each block; for a block it mapped alone they are the
    // distance from the mapping's start to the header (0 when the header starts it) and the
    // mapping's size with bit 1 set, and free() unmaps exactly that.
    constexpr size_t kHeaderBytes = 2 * sizeof(size_t);
    constexpr size_t kMappedAlone = 2;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t header = reinterpret_cast<uintptr_t>(block) - kHeaderBytes;
    // On the block's first page, so the header can be read whoever made the block.
    if (header % page != 0) return false;
    size_t words[2];
    std::memcpy(words, reinterpret_cast<const void*>(header), sizeof(words));
    const size_t size = words[1] & ~size_t{7};
    if (words[0] != 0 || (words[1] & 7) != kMappedAlone || size % page != 0 ||
        size < kHeaderBytes || size - kHeaderBytes < bytes) {
      return false;
    }
    const uintptr_t end = anonymous_mapping_end(header);
    return end != 0 && end - header >= size;
  }
#endif
  (void)block;
  (void)bytes;
  return false;
}

}  // namespace KorExtract
