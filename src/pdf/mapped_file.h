// Memory mapped for a whole file: private anonymous memory holding a copy of the file's bytes,
// read once (see open_document.cpp), so that nothing done to the file later reaches them.
#pragma once

#include <cstddef>
#include <string>

namespace KorExtract {

struct MappedFile {
  void* addr = nullptr;
  size_t length = 0;
  size_t filled = 0;  // bytes of the file read into the mapping, at most length
  std::string path;
  std::string error;  // "open: ", "fstat: " or "read: " and the system's text, or empty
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
