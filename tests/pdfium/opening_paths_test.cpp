// Opening by path takes regular files only: anything else is refused at once as a file error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "pdfium/fpdf.h"
#include "support/scratch_dir.h"

namespace {

TEST(FpdfOpeningPaths, OnlyRegularFilesOpen) {
  FPDF_InitLibrary();
  korvane_test::ScratchDir dir("fpdf-paths");
  const std::string fifo = dir.file("pipe.pdf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.file("folder.pdf");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // A FIFO without a writer blocked the open forever; /dev/zero read on past 2 GB.
  for (const std::string& path : {fifo, folder, std::string("/dev/zero")}) {
    EXPECT_EQ(FPDF_LoadDocument(path.c_str(), nullptr), nullptr) << path;
    EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_FILE) << path;
  }
}

}  // namespace
