// Renders the first pages of arbitrary bytes the way Document.render_page does, at a scale that
// keeps each bitmap small: opening, loading the page (links hidden or not) and drawing must
// stay inside the input and end.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "pdfium/fpdf.h"
#include "pdfium/page_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FPDF_InitLibrary();
  const std::vector<uint8_t> bytes(data, data + size);
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (doc == nullptr) return 0;
  const int pages = std::min(FPDF_GetPageCount(doc), 3);
  std::vector<float> scales;
  for (int i = 0; i < pages; ++i) {
    FPDF_PAGE page = FPDF_LoadPage(doc, i);
    float scale = 0;
    if (page != nullptr) {
      // About 256 x 256 pixels a page at most, and no side beyond 4096.
      const double w = FPDF_GetPageWidthF(page), h = FPDF_GetPageHeightF(page);
      const double area = w * h, side = std::max(w, h);
      double wanted = 1.0;
      if (area > 0 && std::isfinite(area)) wanted = std::min(wanted, 256 / std::sqrt(area));
      if (side > 0 && std::isfinite(side)) wanted = std::min(wanted, 4096 / side);
      scale = static_cast<float>(wanted);
      FPDF_ClosePage(page);
    }
    scales.push_back(scale);
  }
  FPDF_CloseDocument(doc);
  for (int i = 0; i < pages; ++i) {
    if (!(scales[i] > 0)) continue;
    korvane::PreviewImage image;
    std::string error;
    try {
      korvane::RenderPdfPagePreview("", bytes, i, scales[i], nullptr, image, &error);
    } catch (const std::bad_alloc&) {
      // A page that needs more than MuPDF's allocation bound: refused, as it should be.
    }
  }
  // Each input starts from a new library: MuPDF's caches and the document kept for reopening
  // would otherwise grow the process across inputs toward the run's memory limit.
  FPDF_DestroyLibrary();
  return 0;
}
