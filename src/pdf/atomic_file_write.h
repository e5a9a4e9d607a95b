// Replacing a file's contents all at once: a reader sees the old file or the new one, never a
// half-written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KorExtract {

// Writes the bytes to a new file beside path and renames it over path. A symbolic link is
// followed, so its target is what gets replaced. An existing file keeps its permission bits; a
// file that is there but not writable, or is not a regular file, is left alone (false). On any
// failure (a path holding NUL among them) nothing at path changes and the temporary file is removed. Because the old file is
// replaced rather than truncated, a reader that still maps it keeps reading the old bytes.
bool write_file_atomically(const std::string& path, const uint8_t* data, size_t size);

}  // namespace KorExtract
