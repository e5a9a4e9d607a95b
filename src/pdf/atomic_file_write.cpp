#include "pdf/atomic_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace KorExtract {

namespace {

std::atomic<unsigned> g_temp_counter{0};

// The target behind a symbolic link; the path itself otherwise or when it cannot be resolved.
std::string resolve_target(const std::string& path) {
  struct stat link_info;
  if (lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  free(real);
  return resolved;
}

bool write_all(int fd, const uint8_t* data, size_t size, WriteBytes write_bytes) {
  while (size > 0) {
    ssize_t n = write_bytes(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;  // no progress: stop rather than spin
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Records why, when the caller asked; false for the caller to return.
bool failed(FileWriteFailure* failure, bool writing, const std::string& path,
            const std::string& reason) {
  if (failure != nullptr) {
    failure->writing = writing;
    failure->reason = path + ": " + reason;
  }
  return false;
}

std::string system_reason(int error) { return std::generic_category().message(error); }

}  // namespace

bool write_file_atomically(const std::string& path, const uint8_t* data, size_t size,
                           FileWriteFailure* failure, WriteBytes write_bytes) {
  // The system would take the path only up to a NUL: another file than the one named.
  if (path.empty()) return failed(failure, false, path, "the path is empty");
  if (path.find('\0') != std::string::npos) {
    return failed(failure, false, path, "the path holds a NUL character");
  }
  const std::string target = resolve_target(path);
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    return failed(failure, false, path, "the path names no file");
  }

  struct stat existing;
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return failed(failure, false, path, "is a folder");
  if (exists && !S_ISREG(existing.st_mode)) {
    return failed(failure, false, path, "is not a regular file");
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    return failed(failure, false, path, system_reason(errno));
  }

  // A hidden name in the same directory, so that the rename stays on one file system; the
  // base is shortened to keep the name within the file system's limit.
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    temp = dir + "/." + base.substr(0, 100) + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_temp_counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      // The folder is what the system could not find or write in.
      return failed(failure, false, errno == ENAMETOOLONG ? path : dir, system_reason(errno));
    }
  }
  if (fd < 0) return failed(failure, false, dir, "no free temporary name");

  bool ok = true;
  bool writing = true;
  int error = 0;
  if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
  if (size > 0) ok = write_all(fd, data, size, write_bytes != nullptr ? write_bytes : ::write);
  if (ok) ok = ::fsync(fd) == 0;
  if (!ok) error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    writing = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return failed(failure, writing, path, system_reason(error));
  }
  return true;
}

}  // namespace KorExtract
