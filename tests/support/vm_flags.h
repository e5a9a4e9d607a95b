// What the kernel says of the mapping that holds an address, for tests of advice given to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane_test {

// The mapping's flags as /proc/self/smaps lists them, each followed by a space (" rd wr mr ...
// "); empty when no mapping holds address.
std::string vm_flags_at(const void* address);

// The flags say huge pages were advised ("hg").
inline bool advised_huge(const std::string& flags) {
  return flags.find(" hg ") != std::string::npos;
}

constexpr size_t kHugePageBytes = size_t{2} << 20;

// The first address at or after data where a whole 2 MiB page begins.
inline const void* first_huge_page(const void* data) {
  const auto at = reinterpret_cast<uintptr_t>(data);
  return reinterpret_cast<const void*>((at + kHugePageBytes - 1) / kHugePageBytes *
                                       kHugePageBytes);
}

}  // namespace korvane_test
