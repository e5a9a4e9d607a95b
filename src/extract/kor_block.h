// One extracted block: lines that belong together, in the order they were opened.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/kor_line.h"
#include "fonts/page_geometry.h"

namespace KorExtract {

struct KorBlock {
  int32_t type = 0;  // always 0: text
  Rect bbox;         // union of the line boxes; all zero until finish_page
  std::vector<KorLine> lines;
};

}  // namespace KorExtract
