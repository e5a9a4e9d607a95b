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
// 805,000 pastes of a 100 x 100-pixel pattern cell 5.1 s; 5,000 glyphs of 900 units 7.2 s;
// 1,000 mesh patches over the whole page 2.1 s, and 100,000 of one unit 2.8 s.
constexpr double kSegmentWork = 512;      // each line MuPDF's scan conversion sorts in
constexpr double kEdgeRowWork = 256;      // each pixel row an edge crosses
constexpr double kCellWork = 64;          // each pattern cell pasted, besides its pixels
constexpr double kGlyphWork = 512;        // each glyph placed, besides its pixels
constexpr double kGlyphPixelWork = 4;     // large glyphs are filled as outlines, not copied
constexpr double kShadingPixelWork = 4;
constexpr double kTriangleWork = 320;     // each triangle of a mesh, besides its pixels
constexpr double kTrianglePixelWork = 6;  // colours interpolated at every pixel
constexpr double kGroupPixelWork = 2;     // a group or mask: its pixels made and blended back
constexpr double kLevelWork = 4096;       // each clip, mask, group or tile: pixmaps made
// Dashes shorter than this (in pixels) are not looked at: MuPDF strokes them whole.
constexpr double kSmallestDashPeriod = 0.5;
constexpr int kFirstLevels = 32;

struct Bounded {
  fz_device super;  // first: MuPDF hands the device back as this
  fz_device* target;
  RenderBudget* budget;
  // Where drawing can land, in device space: reach[0] is the bitmap, and every clip, mask,
  // group and tile open adds a level, as MuPDF's draw device stacks them. A call is charged
  // only for the pixels of the innermost level, which MuPDF does not paint beyond.
  fz_rect* reach;
  int depth;
  int capacity;
};

Bounded* bounded(fz_device* dev) { return reinterpret_cast<Bounded*>(dev); }

fz_rect current_reach(const Bounded* b) { return b->reach[b->depth]; }

// The area of rect within the innermost level (MuPDF's infinite rectangle is one of huge
// finite sides; a side that is not a number gives no area).
double pixels_in(const Bounded* b, fz_rect rect) {
  const fz_rect reach = current_reach(b);
  const double w = std::min<double>(rect.x1, reach.x1) - std::max<double>(rect.x0, reach.x0);
  const double h = std::min<double>(rect.y1, reach.y1) - std::max<double>(rect.y0, reach.y0);
  return w > 0 && h > 0 ? w * h : 0;
}

void push_level(fz_context* ctx, Bounded* b, fz_rect reach) {
  if (b->depth + 1 == b->capacity) {
    b->reach = fz_realloc_array(ctx, b->reach, 2 * b->capacity, fz_rect);
    b->capacity *= 2;
  }
  b->depth += 1;
  b->reach[b->depth] = reach;
}

// A level within the innermost one; one whose sides are not numbers is taken as all of it.
void open_level(fz_context* ctx, Bounded* b, fz_rect reach) {
  const fz_rect within = fz_intersect_rect(reach, current_reach(b));
  const bool numbers = !std::isnan(within.x0) && !std::isnan(within.y0) &&
                       !std::isnan(within.x1) && !std::isnan(within.y1);
  push_level(ctx, b, numbers ? within : current_reach(b));
}

void close_level(Bounded* b) {
  if (b->depth > 0) --b->depth;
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
// pixel rows its edges cross, each edge counted within the rows of the innermost level.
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
  const fz_rect reach = current_reach(b);
  PathMeasure m{ctm, reach.y0, reach.y1};
  fz_walk_path(ctx, path, &kMeasureWalker, &m);
  return m;
}

// Fills and clips by a path: its edges, and the pixels of its box.
void charge_fill(fz_context* ctx, Bounded* b, const fz_path* path, fz_matrix ctm, fz_rect box,
                 double extra) {
  const PathMeasure m = measure_path(ctx, b, path, ctm);
  charge(ctx, b, 0, m.segments,
         extra + m.segments * kSegmentWork + m.rows * kEdgeRowWork + pixels_in(b, box));
}

// Strokes: the outline MuPDF makes of the path has two sides, a join at every segment and,
// when dashed, four edges for every dash.
void charge_stroke(fz_context* ctx, Bounded* b, const fz_path* path,
                   const fz_stroke_state* stroke, fz_matrix ctm, fz_rect box, double extra) {
  const PathMeasure m = measure_path(ctx, b, path, ctm);
  const fz_rect reach = current_reach(b);
  const double expansion = fz_matrix_expansion(ctm);
  const double height = std::max(1.0, static_cast<double>(reach.y1) - reach.y0);
  const double width = std::min(std::max(1.0, stroke->linewidth * expansion), height);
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
         extra + segments * kSegmentWork + rows * kEdgeRowWork + pixels_in(b, box));
}

// Text: every glyph placed, and the pixels of its em square, at most those of the innermost
// level (a glyph too large for MuPDF's cache is filled as an outline, at every use). The same
// for every glyph of a span: where each lands is not looked at, which would cost more than
// the charge is worth on a page of text.
void charge_text(fz_context* ctx, Bounded* b, const fz_text* text, fz_matrix ctm,
                 double extra) {
  const double reach = pixels_in(b, current_reach(b));
  double work = extra;
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
    const fz_matrix m = fz_concat(span->trm, ctm);
    const double em = std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c);
    work += span->len * (kGlyphWork + (em < reach ? em : reach) * kGlyphPixelWork);
  }
  charge(ctx, b, 0, 0, work);
}

void charge_image(fz_context* ctx, Bounded* b, const fz_image* image, fz_matrix ctm,
                  double extra) {
  const double source = static_cast<double>(std::max(image->w, 0)) * std::max(image->h, 0);
  charge(ctx, b, 0, 0, extra + pixels_in(b, fz_transform_rect(fz_unit_rect, ctm)) + source / 4);
}

// A mesh shading is painted triangle by triangle (a patch is 128 of them): each is charged by
// the pixels it covers within the innermost level. Counting goes through MuPDF's own reading
// of the mesh and stops as soon as the count passes the bound.
struct MeshCount {
  Bounded* b;
  double work;
};

void count_triangle(fz_context* ctx, void* arg, fz_vertex* v0, fz_vertex* v1, fz_vertex* v2) {
  MeshCount* count = static_cast<MeshCount*>(arg);
  const fz_point a = v0->p, p = v1->p, c = v2->p;
  const double ux = static_cast<double>(p.x) - a.x, uy = static_cast<double>(p.y) - a.y;
  const double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y;
  const double area = std::fabs(ux * vy - vx * uy) / 2;
  const fz_rect box = fz_make_rect(std::min({a.x, p.x, c.x}), std::min({a.y, p.y, c.y}),
                                   std::max({a.x, p.x, c.x}), std::max({a.y, p.y, c.y}));
  const double inside = pixels_in(count->b, box);
  count->work += kTriangleWork + (area < inside ? area : inside) * kTrianglePixelWork;
  if (!(count->b->budget->work + count->work <= static_cast<double>(kMaxRenderWork))) {
    charge(ctx, count->b, 0, 0, count->work);
  }
}

void charge_shade(fz_context* ctx, Bounded* b, fz_shade* shade, fz_matrix ctm) {
  double work = pixels_in(b, fz_bound_shade(ctx, shade, ctm)) * kShadingPixelWork;
  if (shade->type >= FZ_MESH_TYPE4) {
    MeshCount count{b, 0};
    fz_process_shade(ctx, shade, fz_concat(shade->matrix, ctm), current_reach(b), nullptr,
                     count_triangle, &count);
    work += count.work;
  }
  charge(ctx, b, 0, 0, work);
}

// The cells of a tiling as MuPDF's draw device pastes them: over the part of area (in pattern
// space) within the innermost level, widened by what a cell larger than its step overhangs.
// A step of 0 is one cell that way.
double tile_cells(const Bounded* b, fz_rect area, fz_rect cell, float xstep, float ystep,
                  fz_matrix ctm) {
  fz_matrix inverse;
  if (fz_try_invert_matrix(&inverse, ctm)) return 1;
  const fz_rect shown =
      fz_intersect_rect(area, fz_transform_rect(fz_expand_rect(current_reach(b), 1), inverse));
  if (fz_is_empty_rect(shown)) return 0;
  const fz_rect tile = fz_transform_rect(fz_expand_rect(cell, 1), inverse);
  auto across = [](double lo, double hi, double tile_lo, double tile_hi, double step) {
    step = std::fabs(step);
    if (!(step > 0)) return 1.0;
    const double overhang = std::max(0.0, tile_hi - tile_lo - step);
    return std::ceil((hi + 1 - tile_lo + overhang) / step) -
           std::floor((lo - 1 - tile_lo - overhang) / step);
  };
  return across(shown.x0, shown.x1, tile.x0, tile.x1, xstep) *
         across(shown.y0, shown.y1, tile.y0, tile.y1, ystep);
}

// The device's calls: each charged, then passed on.

void bounded_close(fz_context* ctx, fz_device* dev) { fz_close_device(ctx, bounded(dev)->target); }

void bounded_drop(fz_context* ctx, fz_device* dev) {
  fz_free(ctx, bounded(dev)->reach);
  fz_drop_device(ctx, bounded(dev)->target);
}

void bounded_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
                       fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                       fz_color_params params) {
  charge_fill(ctx, bounded(dev), path, ctm, fz_bound_path(ctx, path, nullptr, ctm), 0);
  fz_fill_path(ctx, bounded(dev)->target, path, even_odd, ctm, cs, color, alpha, params);
}

void bounded_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                         const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params params) {
  charge_stroke(ctx, bounded(dev), path, stroke, ctm, fz_bound_path(ctx, path, stroke, ctm), 0);
  fz_stroke_path(ctx, bounded(dev)->target, path, stroke, ctm, cs, color, alpha, params);
}

void bounded_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
                       fz_matrix ctm, fz_rect scissor) {
  Bounded* b = bounded(dev);
  const fz_rect box = fz_bound_path(ctx, path, nullptr, ctm);
  charge_fill(ctx, b, path, ctm, box, kLevelWork);
  open_level(ctx, b, fz_intersect_rect(box, scissor));
  fz_clip_path(ctx, b->target, path, even_odd, ctm, scissor);
}

void bounded_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                              const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  Bounded* b = bounded(dev);
  const fz_rect box = fz_bound_path(ctx, path, stroke, ctm);
  charge_stroke(ctx, b, path, stroke, ctm, box, kLevelWork);
  open_level(ctx, b, fz_intersect_rect(box, scissor));
  fz_clip_stroke_path(ctx, b->target, path, stroke, ctm, scissor);
}

void bounded_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                       fz_colorspace* cs, const float* color, float alpha,
                       fz_color_params params) {
  charge_text(ctx, bounded(dev), text, ctm, 0);
  fz_fill_text(ctx, bounded(dev)->target, text, ctm, cs, color, alpha, params);
}

void bounded_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                         const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params params) {
  charge_text(ctx, bounded(dev), text, ctm, 0);
  fz_stroke_text(ctx, bounded(dev)->target, text, stroke, ctm, cs, color, alpha, params);
}

// A text clip reaches as far as the scissor the interpreter gives with it (the text's box).
void bounded_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                       fz_rect scissor) {
  Bounded* b = bounded(dev);
  charge_text(ctx, b, text, ctm, kLevelWork);
  open_level(ctx, b, scissor);
  fz_clip_text(ctx, b->target, text, ctm, scissor);
}

void bounded_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                              const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  Bounded* b = bounded(dev);
  charge_text(ctx, b, text, ctm, kLevelWork);
  open_level(ctx, b, scissor);
  fz_clip_stroke_text(ctx, b->target, text, stroke, ctm, scissor);
}

void bounded_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  fz_ignore_text(ctx, bounded(dev)->target, text, ctm);
}

void bounded_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm,
                        float alpha, fz_color_params params) {
  charge_shade(ctx, bounded(dev), shade, ctm);
  fz_fill_shade(ctx, bounded(dev)->target, shade, ctm, alpha, params);
}

void bounded_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                        float alpha, fz_color_params params) {
  charge_image(ctx, bounded(dev), image, ctm, 0);
  fz_fill_image(ctx, bounded(dev)->target, image, ctm, alpha, params);
}

void bounded_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                             fz_colorspace* cs, const float* color, float alpha,
                             fz_color_params params) {
  charge_image(ctx, bounded(dev), image, ctm, 0);
  fz_fill_image_mask(ctx, bounded(dev)->target, image, ctm, cs, color, alpha, params);
}

void bounded_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                             fz_rect scissor) {
  Bounded* b = bounded(dev);
  charge_image(ctx, b, image, ctm, kLevelWork);
  open_level(ctx, b, fz_intersect_rect(fz_transform_rect(fz_unit_rect, ctm), scissor));
  fz_clip_image_mask(ctx, b->target, image, ctm, scissor);
}

// Closes a clip, or a mask once its contents are drawn (MuPDF keeps the mask's level open
// from begin_mask to the pop).
void bounded_pop_clip(fz_context* ctx, fz_device* dev) {
  close_level(bounded(dev));
  fz_pop_clip(ctx, bounded(dev)->target);
}

void bounded_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity,
                        fz_colorspace* cs, const float* backdrop, fz_color_params params) {
  Bounded* b = bounded(dev);
  charge(ctx, b, 0, 0, kLevelWork + pixels_in(b, area) * kGroupPixelWork);
  open_level(ctx, b, area);
  fz_begin_mask(ctx, b->target, area, luminosity, cs, backdrop, params);
}

void bounded_end_mask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, bounded(dev)->target); }

void bounded_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs,
                         int isolated, int knockout, int blendmode, float alpha) {
  Bounded* b = bounded(dev);
  charge(ctx, b, 0, 0, kLevelWork + pixels_in(b, area) * kGroupPixelWork);
  open_level(ctx, b, area);
  fz_begin_group(ctx, b->target, area, cs, isolated, knockout, blendmode, alpha);
}

void bounded_end_group(fz_context* ctx, fz_device* dev) {
  close_level(bounded(dev));
  fz_end_group(ctx, bounded(dev)->target);
}

// A tiling draws one cell into a pixmap of the cell's box, then pastes it at every step:
// each paste paints the whole cell within the innermost level, whatever the step. The cell's
// own contents are drawn within its box, wherever that lies.
int bounded_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view,
                       float xstep, float ystep, fz_matrix ctm, int id) {
  Bounded* b = bounded(dev);
  const fz_rect cell = fz_rect_from_irect(fz_irect_from_rect(fz_transform_rect(view, ctm)));
  const double cell_pixels = std::max(1.0, static_cast<double>(cell.x1) - cell.x0) *
                             std::max(1.0, static_cast<double>(cell.y1) - cell.y0);
  const double cells = tile_cells(b, area, cell, xstep, ystep, ctm);
  const double paste = std::min(cell_pixels, pixels_in(b, current_reach(b)));
  charge(ctx, b, cells, 0, kLevelWork + cell_pixels + cells * (kCellWork + paste));
  // The cell's pixmap does not lie within the levels it is pasted into.
  push_level(ctx, b, cell);
  return fz_begin_tile_id(ctx, b->target, area, view, xstep, ystep, ctm, id);
}

void bounded_end_tile(fz_context* ctx, fz_device* dev) {
  close_level(bounded(dev));
  fz_end_tile(ctx, bounded(dev)->target);
}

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
  b->super.drop_device = bounded_drop;
  fz_try(ctx) {
    b->reach = fz_malloc_array(ctx, kFirstLevels, fz_rect);
  }
  fz_catch(ctx) {
    fz_drop_device(ctx, &b->super);
    fz_rethrow(ctx);
  }
  b->capacity = kFirstLevels;
  b->depth = 0;
  b->reach[0] = fz_rect_from_irect(bitmap);
  b->budget = budget;
  b->super.hints = target->hints;
  b->super.flags = target->flags;
  b->super.close_device = bounded_close;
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
