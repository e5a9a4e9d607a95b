// Values that every page output reports the same way, whatever its format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/kor_page.h"
#include "fonts/display_matrix.h"
#include "module/output_span.h"

namespace KorExtract {

struct DisplaySize {
  float width = 0;
  float height = 0;
};

// The size in display space of the box that shows (visible_box, page_geometry.h): the size
// the page is rendered at, at scale 1.
DisplaySize display_size(const PageGeometry& geometry, const DisplayMatrix& m);

// 2 italic + 4 serif + 8 monospace + 16 bold; the lowest bit is never set.
int32_t span_flags(const OutputSpan& span);

// 1 for any non-text block kind, else 0.
int32_t block_type_value(const KorBlock& block);

// The span's characters as UTF-8, line separators as "\n", code points out of range left out.
std::string span_text(const OutputSpan& span);

// The page's blocks in output order: extraction order, or the reading order when sorting.
std::vector<const KorBlock*> blocks_in_reading_order(const KorPage& page, const DisplayMatrix& m,
                                                     bool sort);

}  // namespace KorExtract
