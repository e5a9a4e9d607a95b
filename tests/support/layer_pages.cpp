/*
 * Loads each page of a PDFium document in order and records its width as an int, or -1 when
 * loading fails.
 */
#include "support/layer_pages.h"

namespace korvane_test {

std::vector<int> layer_page_widths(FPDF_DOCUMENT doc) {
  std::vector<int> widths;
  for (int i = 0; i < FPDF_GetPageCount(doc); ++i) {
    FPDF_PAGE page = FPDF_LoadPage(doc, i);
    widths.push_back(page == nullptr ? -1 : static_cast<int>(FPDF_GetPageWidthF(page)));
    FPDF_ClosePage(page);
  }
  return widths;
}

}  // namespace korvane_test
