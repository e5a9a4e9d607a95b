#include "pdfium/render_bounds.h"

#include <algorithm>
#include <cmath>

#include "pdfium/pdfium_limits.h"

namespace KvFpdf {
namespace {

// The work of a call in units of about one pixel painted, from MuPDF's own costs on one core
// (bench machine, scale 1 unless said): 1,000 fills of the whole page at scale 4 (7.75e9
// pixels) 5.4 s; one fill of 10,000 page-long segments (7.8e6 edge rows) 0.9 s; a million
// segments of one unit over each other 1.2 s; 48 million cells of a 0.1-unit pattern 2.7 s;
// 8,000 glyphs larger than the page 0.6 s.
constexpr double kSegmentWork = 512;   // each line MuPDF's scan conversion sorts in
constexpr double kEdgeRowWork = 256;   // each pixel row an edge crosses
constexpr double kCellWork = 64;       // each pattern cell copied
constexpr double kGlyphWork = 512;     // each glyph placed, besides an eighth of its box
constexpr double kShadingPixelWork = 4;
constexpr double kGroupPixelWork = 2;  // a group or mask: its pixels made and blended back
// Dashes shorter than this (in pixels) are not looked at: MuPDF strokes them whole.
constexpr double kSmallestDashPeriod = 0.5;

struct Bounded {
  fz_device super;  // first: MuPDF hands the device back as this
  fz_device* target;
  fz_rect bitmap;
  RenderBudget* budget;
};

Bounded* bounded(fz_device* dev) { return reinterpret_cast<Bounded*>(dev); }

// Pixels of the bitmap that rect covers.
double pixels_in(const Bounded* b, fz_rect rect) {
  const fz_rect r = fz_intersect_rect(rect, b->bitmap);
  if (fz_is_empty_rect(r) || !std::isfinite(r.x0) || !std::isfinite(r.x1) ||
      !std::isfinite(r.y0) || !std::isfinite(r.y1)) {
    return 0;
  }
  return (static_cast<double>(r.x1) - r.x0) * (static_cast<double>(r.y1) - r.y0);
}

// Adds a call's cost to the budget; throws, without passing the call on, when it takes the
// render beyond a bound.
void charge(fz_context* ctx, Bounded* b, double cells, double segments, double work) {
  RenderBudget* budget = b->budget;
  budget->pattern_cells += cells;
  budget->path_segments += segments;
  budget->work += work;
  if (budget->pattern_cells > static_cast<double>(kMaxRenderPatternCells)) {
    budget->reached = RenderBound::pattern_cells;
  } else if (budget->path_segments > static_cast<double>(kMaxRenderPathSegments)) {
    budget->reached = RenderBound::path_segments;
  } else if (!(budget->work <= static_cast<double>(kMaxRenderWork))) {  // NaN too
    budget->reached = RenderBound::work;
  } else {
    return;
  }
  // A fixed text: nothing with a destructor may stand where MuPDF's error jumps from (the
  // reason is told from budget->reached once the run is over).
  fz_throw(ctx, FZ_ERROR_ABORT, "a bound of one render was reached");
}

// A path in device space: its segments (curves as the lines MuPDF makes of them) and the
// pixel rows its edges cross, each edge counted within the bitmap's rows.
struct PathMeasure {
  fz_matrix ctm;
  float top, bottom;
  fz_point current{0, 0}, start{0, 0};
  double segments = 0;
  double rows = 0;
  double length = 0;
};

void add_edge(PathMeasure* m, fz_point a, fz_point b, double pieces) {
  m->segments += pieces;
  const float lo = std::max(std::min(a.y, b.y), m->top);
  const float hi = std::min(std::max(a.y, b.y), m->bottom);
  m->rows += pieces + (hi > lo ? static_cast<double>(hi) - lo : 0.0);
  const double length = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  if (std::isfinite(length)) m->length += length;
}

// A curve through its control points: as many lines as MuPDF's flattening may make of it.
void add_curve(PathMeasure* m, const fz_point* points, int count) {
  double polygon = 0;
  fz_point from = m->current;
  for (int i = 0; i < count; ++i) {
    polygon += std::hypot(static_cast<double>(points[i].x) - from.x,
                          static_cast<double>(points[i].y) - from.y);
    from = points[i];
  }
  const double pieces = std::isfinite(polygon) ? std::min(1.0 + polygon / 8, 256.0) : 1.0;
  from = m->current;
  for (int i = 0; i < count; ++i) {
    add_edge(m, from, points[i], pieces / count);
    from = points[i];
  }
  m->current = points[count - 1];
}

PathMeasure* measure(void* arg) { return static_cast<PathMeasure*>(arg); }

void measure_moveto(fz_context*, void* arg, float x, float y) {
  PathMeasure* m = measure(arg);
  m->current = m->start = fz_transform_point_xy(x, y, m->ctm);
}

void measure_lineto(fz_context*, void* arg, float x, float y) {
  PathMeasure* m = measure(arg);
  const fz_point p = fz_transform_point_xy(x, y, m->ctm);
  add_edge(m, m->current, p, 1);
  m->current = p;
}

void measure_curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                     float y3) {
  PathMeasure* m = measure(arg);
  const fz_point points[3] = {fz_transform_point_xy(x1, y1, m->ctm),
                              fz_transform_point_xy(x2, y2, m->ctm),
                              fz_transform_point_xy(x3, y3, m->ctm)};
  add_curve(m, points, 3);
}

void measure_quadto(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
  PathMeasure* m = measure(arg);
  const fz_point points[2] = {fz_transform_point_xy(x1, y1, m->ctm),
                              fz_transform_point_xy(x2, y2, m->ctm)};
  add_curve(m, points, 2);
}

void measure_closepath(fz_context*, void* arg) {
  PathMeasure* m = measure(arg);
  add_edge(m, m->current, m->start, 1);
  m->current = m->start;
}

const fz_path_walker kMeasureWalker = {measure_moveto, measure_lineto, measure_curveto,
                                       measure_closepath, measure_quadto, nullptr,
                                       nullptr, nullptr};

PathMeasure measure_path(fz_context* ctx, const Bounded* b, const fz_path* path, fz_matrix ctm) {
  PathMeasure m{ctm, b->bitmap.y0, b->bitmap.y1};
  fz_walk_path(ctx, path, &kMeasureWalker, &m);
  return m;
}

// Fills and clips by a path: its edges, and the pixels of its box.
void charge_fill(fz_context* ctx, Bounded* b, const fz_path* path, fz_matrix ctm) {
  const PathMeasure m = measure_path(ctx, b, path, ctm);
  charge(ctx, b, 0, m.segments,
         m.segments * kSegmentWork + m.rows * kEdgeRowWork +
             pixels_in(b, fz_bound_path(ctx, path, nullptr, ctm)));
}

// Strokes: the outline MuPDF makes of the path has two sides, a join at every segment and,
// when dashed, four edges for every dash.
void charge_stroke(fz_context* ctx, Bounded* b, const fz_path* path,
                   const fz_stroke_state* stroke, fz_matrix ctm) {
  const PathMeasure m = measure_path(ctx, b, path, ctm);
  const double expansion = fz_matrix_expansion(ctm);
  const double width = std::min<double>(std::max(1.0, stroke->linewidth * expansion),
                                        static_cast<double>(b->bitmap.y1) - b->bitmap.y0);
  double segments = 3 * m.segments;
  double rows = 2 * m.rows + m.segments * width;
  double period = 0;
  for (int i = 0; i < std::min(stroke->dash_len, 32); ++i) period += std::fabs(stroke->dash_list[i]);
  period *= expansion;
  if (stroke->dash_len > 0 && period >= kSmallestDashPeriod) {
    const double dashes = m.length / period * ((stroke->dash_len + 1) / 2);
    segments += 4 * dashes;
    rows += 2 * dashes * (width + 1);
  }
  charge(ctx, b, 0, segments,
         segments * kSegmentWork + rows * kEdgeRowWork +
             pixels_in(b, fz_bound_path(ctx, path, stroke, ctm)));
}

// Text: every glyph placed, and an eighth of the pixels of its em square (at most the
// bitmap's), the same for every glyph of a span.
void charge_text(fz_context* ctx, Bounded* b, const fz_text* text, fz_matrix ctm) {
  const double bitmap = pixels_in(b, b->bitmap);
  double work = 0;
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
    const fz_matrix m = fz_concat(span->trm, ctm);
    const double em = std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c);
    work += span->len * (kGlyphWork + std::min(std::isfinite(em) ? em : bitmap, bitmap) / 8);
  }
  charge(ctx, b, 0, 0, work);
}

void charge_image(fz_context* ctx, Bounded* b, const fz_image* image, fz_matrix ctm) {
  const double source = static_cast<double>(std::max(image->w, 0)) * std::max(image->h, 0);
  charge(ctx, b, 0, 0, pixels_in(b, fz_transform_rect(fz_unit_rect, ctm)) + source / 4);
}

// The device's calls: each charged, then passed on.

void bounded_close(fz_context* ctx, fz_device* dev) { fz_close_device(ctx, bounded(dev)->target); }

void bounded_drop(fz_context* ctx, fz_device* dev) { fz_drop_device(ctx, bounded(dev)->target); }

void bounded_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
                       fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                       fz_color_params params) {
  charge_fill(ctx, bounded(dev), path, ctm);
  fz_fill_path(ctx, bounded(dev)->target, path, even_odd, ctm, cs, color, alpha, params);
}

void bounded_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                         const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params params) {
  charge_stroke(ctx, bounded(dev), path, stroke, ctm);
  fz_stroke_path(ctx, bounded(dev)->target, path, stroke, ctm, cs, color, alpha, params);
}

void bounded_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
                       fz_matrix ctm, fz_rect scissor) {
  charge_fill(ctx, bounded(dev), path, ctm);
  fz_clip_path(ctx, bounded(dev)->target, path, even_odd, ctm, scissor);
}

void bounded_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                              const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  charge_stroke(ctx, bounded(dev), path, stroke, ctm);
  fz_clip_stroke_path(ctx, bounded(dev)->target, path, stroke, ctm, scissor);
}

void bounded_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                       fz_colorspace* cs, const float* color, float alpha,
                       fz_color_params params) {
  charge_text(ctx, bounded(dev), text, ctm);
  fz_fill_text(ctx, bounded(dev)->target, text, ctm, cs, color, alpha, params);
}

void bounded_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                         const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params params) {
  charge_text(ctx, bounded(dev), text, ctm);
  fz_stroke_text(ctx, bounded(dev)->target, text, stroke, ctm, cs, color, alpha, params);
}

void bounded_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                       fz_rect scissor) {
  charge_text(ctx, bounded(dev), text, ctm);
  fz_clip_text(ctx, bounded(dev)->target, text, ctm, scissor);
}

void bounded_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                              const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  charge_text(ctx, bounded(dev), text, ctm);
  fz_clip_stroke_text(ctx, bounded(dev)->target, text, stroke, ctm, scissor);
}

void bounded_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  fz_ignore_text(ctx, bounded(dev)->target, text, ctm);
}

void bounded_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm,
                        float alpha, fz_color_params params) {
  Bounded* b = bounded(dev);
  charge(ctx, b, 0, 0, pixels_in(b, fz_bound_shade(ctx, shade, ctm)) * kShadingPixelWork);
  fz_fill_shade(ctx, b->target, shade, ctm, alpha, params);
}

void bounded_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                        float alpha, fz_color_params params) {
  charge_image(ctx, bounded(dev), image, ctm);
  fz_fill_image(ctx, bounded(dev)->target, image, ctm, alpha, params);
}

void bounded_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                             fz_colorspace* cs, const float* color, float alpha,
                             fz_color_params params) {
  charge_image(ctx, bounded(dev), image, ctm);
  fz_fill_image_mask(ctx, bounded(dev)->target, image, ctm, cs, color, alpha, params);
}

void bounded_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                             fz_rect scissor) {
  charge_image(ctx, bounded(dev), image, ctm);
  fz_clip_image_mask(ctx, bounded(dev)->target, image, ctm, scissor);
}

void bounded_pop_clip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, bounded(dev)->target); }

void bounded_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity,
                        fz_colorspace* cs, const float* backdrop, fz_color_params params) {
  Bounded* b = bounded(dev);
  charge(ctx, b, 0, 0, pixels_in(b, area) * kGroupPixelWork);
  fz_begin_mask(ctx, b->target, area, luminosity, cs, backdrop, params);
}

void bounded_end_mask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, bounded(dev)->target); }

void bounded_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs,
                         int isolated, int knockout, int blendmode, float alpha) {
  Bounded* b = bounded(dev);
  charge(ctx, b, 0, 0, pixels_in(b, area) * kGroupPixelWork);
  fz_begin_group(ctx, b->target, area, cs, isolated, knockout, blendmode, alpha);
}

void bounded_end_group(fz_context* ctx, fz_device* dev) {
  fz_end_group(ctx, bounded(dev)->target);
}

// The cells of a tiling: the part of area within the bitmap, in pattern space, over the
// steps, as MuPDF walks it (a step of 0 is one cell that way).
double tile_cells(const Bounded* b, fz_rect area, float xstep, float ystep, fz_matrix ctm) {
  const fz_rect shown = fz_intersect_rect(area, b->bitmap);
  if (fz_is_empty_rect(shown)) return 0;
  fz_matrix inverse;
  if (fz_try_invert_matrix(&inverse, ctm)) return 1;
  const fz_rect cells = fz_transform_rect(shown, inverse);
  auto across = [](double extent, double step) {
    step = std::fabs(step);
    return step > 0 ? std::floor(extent / step) + 2 : 1.0;
  };
  return across(static_cast<double>(cells.x1) - cells.x0, xstep) *
         across(static_cast<double>(cells.y1) - cells.y0, ystep);
}

int bounded_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view,
                       float xstep, float ystep, fz_matrix ctm, int id) {
  Bounded* b = bounded(dev);
  const double cells = tile_cells(b, area, xstep, ystep, ctm);
  charge(ctx, b, cells, 0, cells * kCellWork + pixels_in(b, area));
  return fz_begin_tile_id(ctx, b->target, area, view, xstep, ystep, ctm, id);
}

void bounded_end_tile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, bounded(dev)->target); }

void bounded_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
  fz_render_flags(ctx, bounded(dev)->target, set, clear);
}

void bounded_set_default_colorspaces(fz_context* ctx, fz_device* dev,
                                     fz_default_colorspaces* colorspaces) {
  fz_set_default_colorspaces(ctx, bounded(dev)->target, colorspaces);
}

void bounded_begin_layer(fz_context* ctx, fz_device* dev, const char* name) {
  fz_begin_layer(ctx, bounded(dev)->target, name);
}

void bounded_end_layer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, bounded(dev)->target); }

}  // namespace

fz_device* new_bounded_device(fz_context* ctx, fz_device* target, fz_irect bitmap,
                              RenderBudget* budget) {
  Bounded* b = fz_new_derived_device(ctx, Bounded);
  b->target = fz_keep_device(ctx, target);
  b->bitmap = fz_rect_from_irect(bitmap);
  b->budget = budget;
  b->super.hints = target->hints;
  b->super.flags = target->flags;
  b->super.close_device = bounded_close;
  b->super.drop_device = bounded_drop;
  b->super.fill_path = bounded_fill_path;
  b->super.stroke_path = bounded_stroke_path;
  b->super.clip_path = bounded_clip_path;
  b->super.clip_stroke_path = bounded_clip_stroke_path;
  b->super.fill_text = bounded_fill_text;
  b->super.stroke_text = bounded_stroke_text;
  b->super.clip_text = bounded_clip_text;
  b->super.clip_stroke_text = bounded_clip_stroke_text;
  b->super.ignore_text = bounded_ignore_text;
  b->super.fill_shade = bounded_fill_shade;
  b->super.fill_image = bounded_fill_image;
  b->super.fill_image_mask = bounded_fill_image_mask;
  b->super.clip_image_mask = bounded_clip_image_mask;
  b->super.pop_clip = bounded_pop_clip;
  b->super.begin_mask = bounded_begin_mask;
  b->super.end_mask = bounded_end_mask;
  b->super.begin_group = bounded_begin_group;
  b->super.end_group = bounded_end_group;
  b->super.begin_tile = bounded_begin_tile;
  b->super.end_tile = bounded_end_tile;
  b->super.render_flags = bounded_render_flags;
  b->super.set_default_colorspaces = bounded_set_default_colorspaces;
  b->super.begin_layer = bounded_begin_layer;
  b->super.end_layer = bounded_end_layer;
  return &b->super;
}

std::string render_bound_text(RenderBound bound) {
  switch (bound) {
    case RenderBound::pattern_cells:
      return "the page's patterns tile more than " + std::to_string(kMaxRenderPatternCells) +
             " cells, the bound of one render";
    case RenderBound::path_segments:
      return "the page's paths hold more than " + std::to_string(kMaxRenderPathSegments) +
             " segments, the bound of one render";
    case RenderBound::work:
      return "the page asks more work than the bound of one render (" +
             std::to_string(kMaxRenderWork) + " units, each about a pixel painted)";
    default:
      return "";
  }
}

}  // namespace KvFpdf
