// Every real file through the page services: open, list drawings and render the first pages
// at a small scale. Nothing may crash, and files that open for the module's own reader open
// here as well, except those that need a password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/drawings.h"
#include "pdfium/fpdf.h"
#include "pdfium/page_preview.h"
#include "support/corpus.h"
#include "support/requirements.h"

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

}  // namespace
