#include "pdf/atomic_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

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

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, const uint8_t* data, size_t size) {
  // The system would take the path only up to a NUL: another file than the one named.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::string target = resolve_target(path);
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return false;

  struct stat existing;
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && (!S_ISREG(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;

  // A hidden name in the same directory, so that the rename stays on one file system; the
  // base is shortened to keep the name within the file system's limit.
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    temp = dir + "/." + base.substr(0, 100) + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_temp_counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
  if (size > 0) ok = write_all(fd, data, size);
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace KorExtract
