// The bounds of one render: a device in front of MuPDF's draw device that passes every call
// on, counting what it asks of the drawing (pattern cells, path segments, and the work of the
// whole, in units of about one pixel painted), and refuses the first call that would take the
// render beyond a bound of pdfium_limits.h. A hostile page of a few hundred bytes (a pattern
// cell of 0.02 units tiled over the page, paths of millions of page-long segments) otherwise
// kept MuPDF drawing for minutes.
#pragma once

#include <cstdint>
#include <string>

#include "pdfium/fpdf_internal.h"

namespace KvFpdf {

enum class RenderBound { none, pattern_cells, path_segments, work };

struct RenderBudget {
  double pattern_cells = 0;
  double path_segments = 0;
  double work = 0;
  RenderBound reached = RenderBound::none;
};

// A device drawing through target onto the pixels of bitmap (device space), counting into
// budget. A call that would go beyond a bound is not passed on: it throws, which leaves the
// device disabled (every later call does nothing), and budget->reached names the bound.
fz_device* new_bounded_device(fz_context* ctx, fz_device* target, fz_irect bitmap,
                              RenderBudget* budget);

// The text that names a bound reached.
std::string render_bound_text(RenderBound bound);

}  // namespace KvFpdf
