// The pages of a page-services document as its callers load them, for tests.
#pragma once

#include <vector>

#include "pdfium/fpdf.h"

namespace korvane_test {

// The width of each page FPDF_LoadPage gives, in page order (-1 for a page that does not load).
std::vector<int> layer_page_widths(FPDF_DOCUMENT doc);

}  // namespace korvane_test
