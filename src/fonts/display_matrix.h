// Display space: x right, y down from the top-left corner of the page as a viewer shows it
// after rotation. Every coordinate a page output reports goes through these functions.
#pragma once

#include "fonts/page_geometry.h"

namespace KorExtract {

// a, b, c, d, e, f in the row-vector convention: (x, y) -> (a*x + c*y + e, b*x + d*y + f).
struct DisplayMatrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct DisplayPoint {
  float x = 0, y = 0;
};

// A page's /Rotate as the page is shown: rounded to the nearest multiple of 90 degrees (halves
// up), in clockwise quarter turns 0 to 3.
int quarter_turns(int32_t rotate);

// The rotation (quarter_turns) with y flipped, translated so that the visible box
// (visible_box, page_geometry.h) starts at the origin.
DisplayMatrix page_display_matrix(const PageGeometry& geometry);

// Box of the four mapped corners, ordered (min x, min y, max x, max y).
Rect transform_rect(const Rect& rect, const DisplayMatrix& m);

DisplayPoint transform_point(float x, float y, const DisplayMatrix& m);

// A direction vector: the mapped point minus the mapped origin, both with the translation,
// so a component below the translation's rounding step is lost.
DisplayPoint transform_direction(float dx, float dy, const DisplayMatrix& m);

// Bounding box of a character quad: four points x, y in a row; no matrix applied.
Rect quad_bbox(const float quad[8]);

}  // namespace KorExtract
