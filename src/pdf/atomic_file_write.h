// Replacing a file's contents all at once: a reader sees the old file or the new one, never a
// half-written one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace KorExtract {

// Why a file was not written.
struct FileWriteFailure {
  // False when the file could not be made at the path at all (a missing folder, a folder or
  // a file that is not writable in its place, a name too long); true when it was made but its
  // bytes could not be written whole (a full disk).
  bool writing = false;
  std::string reason;  // the path and the system's reason
};

// How the bytes reach the open file: ::write when null, or a test's stand-in (a full disk).
using WriteBytes = ssize_t (*)(int fd, const void* data, size_t size);

// Writes the bytes to a new file beside path and renames it over path. A symbolic link is
// followed, so its target is what gets replaced. An existing file keeps its permission bits; a
// file that is there but not writable, or is not a regular file, is left alone (false). On any
// failure (a path holding NUL among them) nothing at path changes, the temporary file is
// removed and *failure, when given, says why. Because the old file is replaced rather than
// truncated, a reader that still maps it keeps reading the old bytes.
bool write_file_atomically(const std::string& path, const uint8_t* data, size_t size,
                           FileWriteFailure* failure = nullptr, WriteBytes write_bytes = nullptr);

}  // namespace KorExtract
