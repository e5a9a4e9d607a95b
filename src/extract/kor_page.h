// A finished extracted page, in PDF user space (y up).
#pragma once

#include <vector>

#include "extract/kor_block.h"
#include "fonts/page_geometry.h"

namespace KorExtract {

struct KorPage {
  // (0, 0, width, height): it does not carry the media box's lower-left corner, while the
  // characters keep their user-space coordinates.
  Rect page_box;
  std::vector<KorBlock> blocks;  // in content-stream order
};

}  // namespace KorExtract
