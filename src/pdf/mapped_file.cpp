/*
 * Owns a mapping and descriptor alone: a move hands every field to the target and empties the
 * source, and release, also run by the destructor, unmaps and closes whatever is held, so each is
 * freed once.
 */
#include "pdf/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace KorExtract {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : addr(other.addr),
      length(other.length),
      filled(other.filled),
      path(std::move(other.path)),
      error(std::move(other.error)),
      fd(other.fd) {
  other.addr = nullptr;
  other.length = 0;
  other.filled = 0;
  other.fd = -1;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Without this check, release would unmap and close the very mapping about to be taken.
  if (this == &other) return *this;
  release();
  addr = other.addr;
  length = other.length;
  filled = other.filled;
  path = std::move(other.path);
  error = std::move(other.error);
  fd = other.fd;
  other.addr = nullptr;
  other.length = 0;
  other.filled = 0;
  other.fd = -1;
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept {
  if (addr != nullptr && length != 0) munmap(addr, length);
  addr = nullptr;
  length = 0;
  filled = 0;
  if (fd != -1) close(fd);
  fd = -1;
}

}  // namespace KorExtract
