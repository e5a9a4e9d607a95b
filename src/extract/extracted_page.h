// What extract_page hands out for one page: the finished page and its geometry as stored.
#pragma once

#include "extract/kor_page.h"
#include "fonts/page_geometry.h"

struct ExtractedPage {
  KorExtract::KorPage page;
  KorExtract::PageGeometry geometry;
};
