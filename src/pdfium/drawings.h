// The filled and stroked vector paths of a page, as the page-services layer reports them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdfium/fpdf.h"

namespace Korvane {

struct KvPathElement {
  int32_t type = 0;  // 0 move to, 1 line to, 3 cubic curve, 4 close
  float pts[6] = {0, 0, 0, 0, 0, 0};
};

// One fill or one stroke of a path object. Its bounds are in display coordinates, as every
// page output gives them (fonts/display_matrix.h: rotation and crop box applied); its path
// elements are in the path's own space with y flipped by the page's height (H - y).
struct KvDrawingItem {
  std::string type;  // "fill" or "stroke"
  std::vector<KvPathElement> elements;  // in the path's own space
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  std::vector<float> fill_components;  // RGB 0..1, fill items only
  float fill_alpha = 1.0f;
  std::vector<float> stroke_components;  // RGB 0..1, stroke items only
  float stroke_alpha = 1.0f;
  float stroke_width = 1.0f;
  int32_t line_caps[3] = {0, 0, 0};
  int32_t line_join = 0;
  float miter_limit = 10.0f;
  float dash_phase = 0;
  std::vector<float> dashes;
  float bounds[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 on the page as shown
};

struct DrawingColor {
  std::vector<float> components;
  float alpha = 1.0f;
};

DrawingColor make_drawing_color(unsigned int r, unsigned int g, unsigned int b, unsigned int a);

// Every path object of the page in order, its fill item before its stroke item; empty for a
// null page. Only reads the page. Raises std::bad_alloc when memory ran out while the page's
// objects were collected, and std::runtime_error naming the bound when the collection reached
// one of the layer's bounds or the items would exceed those of one call (pdfium_limits.h).
__attribute__((visibility("default"))) std::vector<KvDrawingItem> GetDrawingsFromPdfium(
    FPDF_PAGE page);

}  // namespace Korvane
