/*
 * Tests that MappedFile owns one descriptor and mapping. Each test builds a record by hand from
 * mkstemp and mmap, so every field is set directly. The tests check that a move hands over path,
 * fd, addr and length and empties the source. They also check that destruction, move assignment
 * and release() close the descriptor once, even when no mapping is held.
 */
#include "pdf/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/scratch_dir.h"

using KorExtract::MappedFile;

namespace {

// F_GETFD fails with -1 on a descriptor that is not open, which lets the tests see whether a close
// happened.
bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A record holding a real mapping of a small temporary file.
MappedFile map_temp_file(std::string& path) {
  std::string name = korvane_test::temp_template("mapped");
  // mkstemp rewrites the template in place, so it needs the string's writable buffer.
  int fd = mkstemp(name.data());
  EXPECT_NE(fd, -1);
  path = name;
  EXPECT_EQ(write(fd, "%PDF-1.4\n", 9), 9);
  MappedFile m;
  m.path = path;
  m.fd = fd;
  m.length = 9;
  // Maps exactly the 9 header bytes written above, read-only and private.
  m.addr = mmap(nullptr, 9, PROT_READ, MAP_PRIVATE, fd, 0);
  EXPECT_NE(m.addr, MAP_FAILED);
  return m;
}

TEST(MappedFile, MoveLeavesSourceEmptyAndDestroyReleasesOnce) {
  std::string path;
  int fd = -1;
  {
    MappedFile a = map_temp_file(path);
    fd = a.fd;
    MappedFile b(std::move(a));
    EXPECT_EQ(a.addr, nullptr);
    EXPECT_EQ(a.length, 0u);
    EXPECT_EQ(a.fd, -1);
    EXPECT_EQ(b.fd, fd);
    EXPECT_EQ(std::string(static_cast<const char*>(b.addr), 9), "%PDF-1.4\n");
    EXPECT_TRUE(fd_open(fd));
  }
  // Leaving the scope destroyed both records, and the descriptor is closed because b held it while
  // the moved-from a held -1.
  EXPECT_FALSE(fd_open(fd));
  std::remove(path.c_str());
}

TEST(MappedFile, MoveAssignReleasesTargetFirst) {
  std::string p1, p2;
  MappedFile a = map_temp_file(p1);
  MappedFile b = map_temp_file(p2);
  int old_fd = b.fd;
  int kept_fd = a.fd;
  b = std::move(a);
  // Move assignment closed b's own descriptor before taking a's.
  EXPECT_FALSE(fd_open(old_fd));
  EXPECT_TRUE(fd_open(kept_fd));
  EXPECT_EQ(b.path, p1);
  b.release();
  EXPECT_FALSE(fd_open(kept_fd));
  EXPECT_EQ(b.addr, nullptr);
  std::remove(p1.c_str());
  std::remove(p2.c_str());
}

TEST(MappedFile, DescriptorWithoutMappingIsClosed) {
  std::string path;
  MappedFile m = map_temp_file(path);
  munmap(m.addr, m.length);
  m.addr = nullptr;  // as when the mapping failed and only the descriptor is held
  m.length = 0;
  m.error = "mmap: failed";
  int fd = m.fd;
  { MappedFile gone(std::move(m)); }
  EXPECT_FALSE(fd_open(fd));
  MappedFile empty;  // a document opened from memory: nothing to close
  empty.release();
  EXPECT_EQ(empty.fd, -1);
  std::remove(path.c_str());
}

}  // namespace
