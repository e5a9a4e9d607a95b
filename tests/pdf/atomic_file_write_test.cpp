// Replacing a file whole: the reason of a failure, and nothing half-written left behind.
#include "pdf/atomic_file_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_dir.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stand-ins for ::write: a disk that fills after 3 bytes, and one that takes a byte at a time.
int g_written = 0;
ssize_t full_after_three(int fd, const void* data, size_t size) {
  if (g_written >= 3) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t n = ::write(fd, data, std::min<size_t>(size, 3 - g_written));
  if (n > 0) g_written += static_cast<int>(n);
  return n;
}
ssize_t byte_by_byte(int fd, const void* data, size_t size) {
  return ::write(fd, data, size > 0 ? 1 : 0);
}

TEST(AtomicFileWrite, FullDiskKeepsTheOldFileAndSaysWhy) {
  korvane_test::ScratchDir dir("atomic");
  const std::string path = dir.file("out.pdf");
  std::ofstream(path) << "old";
  const std::string bytes = "new contents";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());

  KorExtract::FileWriteFailure failure;
  g_written = 0;
  EXPECT_FALSE(KorExtract::write_file_atomically(path, data, bytes.size(), &failure,
                                                 full_after_three));
  EXPECT_TRUE(failure.writing);
  EXPECT_EQ(failure.reason, path + ": No space left on device");
  EXPECT_EQ(read_file(path), "old");
  // The temporary file is gone: the folder holds the old file alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);

  // Writes that each take part of the bytes go on until all are written.
  EXPECT_TRUE(KorExtract::write_file_atomically(path, data, bytes.size(), nullptr, byte_by_byte));
  EXPECT_EQ(read_file(path), bytes);
}

}  // namespace
