// A read-only mapping of a whole file with its descriptor.
#pragma once

#include <cstddef>
#include <string>

namespace KorExtract {

struct MappedFile {
  void* addr = nullptr;
  size_t length = 0;
  std::string path;
  std::string error;  // "open: ", "fstat: " or "mmap: " and the system's text, or empty
  int fd = -1;

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  // Unmaps and closes what the record holds and leaves it empty.
  void release() noexcept;
};

}  // namespace KorExtract
