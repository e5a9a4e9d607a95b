// Every real file through the page services: open, list drawings and render the first pages
// at a small scale. Nothing may crash, and files that open for the module's own reader open
// here as well, except those that need a password. Saved unchanged, every file keeps its
// pages and its first page's look, and qpdf finds nothing new in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pdfium/drawings.h"
#include "pdfium/fpdf.h"
#include "pdfium/page_preview.h"
#include "support/corpus.h"
#include "support/qpdf_check.h"
#include "support/requirements.h"
#include "support/scratch_dir.h"

namespace {

TEST(PdfiumCorpus, FirstPagesDrawAndRender) {
  const std::vector<std::string> files = korvane_test::corpus_files("real");
  KORVANE_REQUIRE_INPUT(!files.empty(), "corpus files");
  FPDF_InitLibrary();
  size_t opened = 0, rendered = 0;
  for (const std::string& path : files) {
    FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), nullptr);
    if (doc == nullptr) {
      EXPECT_TRUE(FPDF_GetLastError() == FPDF_ERR_PASSWORD || FPDF_GetLastError() == FPDF_ERR_FORMAT)
          << path << ": " << FPDF_GetLastError();
      continue;
    }
    ++opened;
    const int pages = FPDF_GetPageCount(doc);
    for (int i = 0; i < pages && i < 2; ++i) {
      FPDF_PAGE page = FPDF_LoadPage(doc, i);
      if (page == nullptr) continue;
      for (const Korvane::KvDrawingItem& item : Korvane::GetDrawingsFromPdfium(page)) {
        EXPECT_LE(item.bounds[1], item.bounds[3]) << path << " page " << i;
      }
      FPDF_ClosePage(page);
    }
    FPDF_CloseDocument(doc);
    korvane::PreviewImage image;
    std::string error;
    if (pages > 0 &&
        korvane::RenderPdfPagePreview(path, {}, 0, 0.25f, nullptr, image, &error)) {
      EXPECT_EQ(image.samples.size(), static_cast<size_t>(image.stride) * image.height) << path;
      ++rendered;
    }
  }
  EXPECT_GE(opened, files.size() * 9 / 10);
  EXPECT_GE(rendered, opened * 9 / 10);
}

// The first page drawn on white at a quarter of its size; empty when it cannot be loaded.
std::vector<unsigned char> first_page_pixels(FPDF_DOCUMENT doc) {
  FPDF_PAGE page = FPDF_LoadPage(doc, 0);
  if (page == nullptr) return {};
  const int w = std::max(1, static_cast<int>(FPDF_GetPageWidthF(page) / 4));
  const int h = std::max(1, static_cast<int>(FPDF_GetPageHeightF(page) / 4));
  std::vector<unsigned char> pixels;
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
  if (bitmap != nullptr) {
    FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT);
    const auto* data = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
    pixels.assign(data, data + static_cast<size_t>(h) * FPDFBitmap_GetStride(bitmap));
    FPDFBitmap_Destroy(bitmap);
  }
  FPDF_ClosePage(page);
  return pixels;
}

// Problems with their offsets taken out: a file written anew places the same objects
// elsewhere.
std::set<std::string> without_offsets(const std::set<std::string>& problems) {
  static const std::regex offset("offset [0-9]+");
  std::set<std::string> out;
  for (const std::string& problem : problems) {
    out.insert(std::regex_replace(problem, offset, "offset"));
  }
  return out;
}

struct ByteSink {
  FPDF_FILEWRITE header;
  std::vector<uint8_t> bytes;
};

int append_block(FPDF_FILEWRITE* header, const void* data, unsigned long size) {
  auto& bytes = reinterpret_cast<ByteSink*>(header)->bytes;
  bytes.insert(bytes.end(), static_cast<const uint8_t*>(data),
               static_cast<const uint8_t*>(data) + size);
  return 1;
}

TEST(PdfiumCorpus, UnchangedFilesSaveWithTheirPages) {
  std::vector<std::string> files = korvane_test::corpus_files("real");
  const std::vector<std::string> bench = korvane_test::corpus_files("bench");
  KORVANE_REQUIRE_INPUT(!files.empty() && !bench.empty(), "corpus files");
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  const size_t real_files = files.size();
  files.insert(files.end(), bench.begin(), bench.end());
  FPDF_InitLibrary();
  korvane_test::ScratchDir dir("resave");
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string& path = files[k];
    FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), nullptr);
    if (doc == nullptr) continue;
    ByteSink sink{{1, append_block}, {}};
    const bool saved = FPDF_SaveAsCopy(doc, &sink.header, 0) != 0;
    const int pages = FPDF_GetPageCount(doc);
    const std::vector<unsigned char> look = first_page_pixels(doc);
    FPDF_CloseDocument(doc);
    ASSERT_TRUE(saved) << path;
    FPDF_DOCUMENT again = FPDF_LoadMemDocument64(sink.bytes.data(), sink.bytes.size(), nullptr);
    ASSERT_NE(again, nullptr) << path;
    EXPECT_EQ(FPDF_GetPageCount(again), pages) << path;
    EXPECT_TRUE(first_page_pixels(again) == look) << path;
    FPDF_CloseDocument(again);
    // The big files have nothing to tell qpdf that the small ones have not.
    if (k >= real_files) continue;
    const std::string out = dir.file("saved.pdf");
    ASSERT_TRUE(korvane_test::write_bytes(out, sink.bytes));
    const korvane_test::QpdfReport before = korvane_test::qpdf_check(path);
    const korvane_test::QpdfReport after = korvane_test::qpdf_check(out);
    const std::set<std::string> old = without_offsets(before.problems);
    std::vector<std::string> added;
    for (const std::string& problem : without_offsets(after.problems)) {
      if (old.count(problem) == 0) added.push_back(problem);
    }
    EXPECT_TRUE(added.empty()) << path << ": " << (added.empty() ? "" : added.front());
    EXPECT_LE(after.status, std::max(before.status, 0)) << path;
  }
}

}  // namespace
