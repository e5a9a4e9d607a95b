// Page objects collected by running the page's content through MuPDF's interpreter into a
// small device: each fill, stroke, text run, image and shading it draws becomes one object, in
// content order. A form XObject is one object; what it draws only widens its bounds. A path
// filled or stroked with a pattern is one path object of the page: the contents of the
// pattern's cell are not.
#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "pdfium/fpdf_internal.h"
#include "pdfium/pdfium_limits.h"

namespace KvFpdf {
namespace {

// Made by MuPDF's allocator, zeroed: a plain aggregate without initialisers of its own.
struct Collector {
  fz_device super;
  KvFpdfPage* page;
  int hidden;      // inside a tile or a soft mask: not page objects
  int form_depth;  // inside a form XObject: only its bounds count
  fz_rect form_bounds;
  bool joint;  // between the fill and the stroke of one B, B*, b or b* operator
  KvFpdfPageObject* joint_fill;
  size_t segments;  // path segments kept over the whole page
  // A painting operator of the page running (see run_paint). Its fill or stroke with a pattern
  // reaches the device as a clip of the path, the pattern's cell contents, and the clip's pop:
  // the path is kept from the clip, everything until the pop is hidden, and the pop makes the
  // path's object.
  bool painting;
  int pattern_what;   // 0 none, 1 fill, 2 stroke: a clip opened by the running operator
  int pattern_depth;  // clips open since it, its own included
  fz_path* pattern_path;
  fz_stroke_state* pattern_stroke;
  fz_matrix pattern_ctm;
  int pattern_even_odd;
  // The colour of the pattern last chosen for filling and for stroking: an uncoloured
  // pattern's is the one given with it, any other pattern's a middle grey, as the colours of
  // its cell are not the path's.
  float fill_pattern_rgb[3];
  float stroke_pattern_rgb[3];

  // The interpreter's own operators, called by the hooks around them.
  void (*run_Do_form)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
  void (*run_B)(fz_context*, pdf_processor*);
  void (*run_Bstar)(fz_context*, pdf_processor*);
  void (*run_b)(fz_context*, pdf_processor*);
  void (*run_bstar)(fz_context*, pdf_processor*);
  void (*run_S)(fz_context*, pdf_processor*);
  void (*run_s)(fz_context*, pdf_processor*);
  void (*run_F)(fz_context*, pdf_processor*);
  void (*run_f)(fz_context*, pdf_processor*);
  void (*run_fstar)(fz_context*, pdf_processor*);
  void (*run_sc_pattern)(fz_context*, pdf_processor*, const char*, pdf_pattern*, int, float*);
  void (*run_SC_pattern)(fz_context*, pdf_processor*, const char*, pdf_pattern*, int, float*);
};

// The collection running on this thread, for the operator hooks (which get the processor, not
// the device).
thread_local Collector* running = nullptr;

Collector* collector(fz_device* dev) { return reinterpret_cast<Collector*>(dev); }

// The first reason the collection stopped early is kept.
void cut(Collector* c, int reason) {
  if (c->page->objects_cut == KV_OBJECTS_WHOLE) c->page->objects_cut = reason;
}

bool cut_short(const Collector* c) { return c->page->objects_cut != KV_OBJECTS_WHOLE; }

// Whether an object of the type may be listed: a page read for its paths lists no other.
bool listed(const Collector* c, int type) {
  return !c->page->paths_only || type == FPDF_PAGEOBJ_PATH;
}

KvFpdfPageObject* add_object(Collector* c, int type, fz_rect bounds, fz_matrix ctm) {
  if (cut_short(c) || c->hidden > 0 || !listed(c, type)) return nullptr;
  if (c->form_depth > 0) {
    c->form_bounds = fz_union_rect(c->form_bounds, bounds);
    return nullptr;
  }
  if (c->page->objects.size() >= kMaxPageObjects) {
    cut(c, KV_OBJECTS_CUT_OBJECTS);
    return nullptr;
  }
  try {
    auto object = std::make_unique<KvFpdfPageObject>();
    object->type = type;
    object->page = c->page;
    object->document = c->page->document;
    object->from_content = true;
    object->bounds = bounds;
    object->has_bounds = fz_is_valid_rect(bounds);
    object->matrix = ctm;
    c->page->objects.push_back(std::move(object));
    return c->page->objects.back().get();
  } catch (...) {
    cut(c, KV_OBJECTS_CUT_MEMORY);
    return nullptr;
  }
}

unsigned int to_byte(float value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<unsigned int>(std::lround(value * 255.0f));
}

// RGBA 0..255 of a colour; false for a colour space MuPDF cannot convert.
bool to_rgba(fz_context* ctx, fz_colorspace* cs, const float* color, float alpha,
             unsigned int rgba[4]) {
  if (cs == nullptr || color == nullptr) return false;
  float rgb[3] = {0, 0, 0};
  fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, fz_default_color_params);
  for (int i = 0; i < 3; ++i) rgba[i] = to_byte(rgb[i]);
  rgba[3] = to_byte(alpha);
  return true;
}

// Path walking into segments: points as the path holds them (before the matrix).
struct Walk {
  KvFpdfPageObject* object;
  Collector* c;
  float x = 0, y = 0;  // the current point
};

void add_segment(Walk* w, int type, float x, float y) {
  if (cut_short(w->c)) return;
  if (w->object->segments.size() >= kMaxPathSegments || w->c->segments >= kMaxPageSegments) {
    cut(w->c, KV_OBJECTS_CUT_SEGMENTS);
    return;
  }
  try {
    w->object->segments.push_back(KvFpdfPathSegment{x, y, type, false});
    ++w->c->segments;
  } catch (...) {
    cut(w->c, KV_OBJECTS_CUT_MEMORY);
  }
}

void walk_moveto(fz_context*, void* arg, float x, float y) {
  auto* w = static_cast<Walk*>(arg);
  add_segment(w, FPDF_SEGMENT_MOVETO, x, y);
  w->x = x, w->y = y;
}

void walk_lineto(fz_context*, void* arg, float x, float y) {
  auto* w = static_cast<Walk*>(arg);
  add_segment(w, FPDF_SEGMENT_LINETO, x, y);
  w->x = x, w->y = y;
}

void walk_curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                  float y3) {
  auto* w = static_cast<Walk*>(arg);
  add_segment(w, FPDF_SEGMENT_BEZIERTO, x1, y1);
  add_segment(w, FPDF_SEGMENT_BEZIERTO, x2, y2);
  add_segment(w, FPDF_SEGMENT_BEZIERTO, x3, y3);
  w->x = x3, w->y = y3;
}

// A quadratic curve as the cubic that draws the same curve.
void walk_quadto(fz_context* ctx, void* arg, float x1, float y1, float x2, float y2) {
  auto* w = static_cast<Walk*>(arg);
  const float x0 = w->x, y0 = w->y;
  walk_curveto(ctx, arg, x0 + 2 * (x1 - x0) / 3, y0 + 2 * (y1 - y0) / 3,
               x2 + 2 * (x1 - x2) / 3, y2 + 2 * (y1 - y2) / 3, x2, y2);
}

void walk_closepath(fz_context*, void* arg) {
  auto* w = static_cast<Walk*>(arg);
  if (!w->object->segments.empty()) w->object->segments.back().close = true;
}

const fz_path_walker kSegmentWalker = {walk_moveto, walk_lineto, walk_curveto, walk_closepath,
                                       walk_quadto, nullptr,     nullptr,      nullptr};

KvFpdfPageObject* add_path(fz_context* ctx, Collector* c, const fz_path* path, fz_rect bounds,
                           fz_matrix ctm) {
  KvFpdfPageObject* object = add_object(c, FPDF_PAGEOBJ_PATH, bounds, ctm);
  if (object == nullptr) return nullptr;
  Walk walk{object, c};
  fz_walk_path(ctx, path, &kSegmentWalker, &walk);
  return object;
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
               fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
               fz_color_params) {
  Collector* c = collector(dev);
  KvFpdfPageObject* object = add_path(ctx, c, path, fz_bound_path(ctx, path, nullptr, ctm), ctm);
  // A pattern's cell drawn inside the operator is not its fill.
  if (c->joint && c->hidden == 0) c->joint_fill = object;
  if (object == nullptr) return;
  object->fill_mode = even_odd ? FPDF_FILLMODE_ALTERNATE : FPDF_FILLMODE_WINDING;
  object->has_fill_color = to_rgba(ctx, cs, color, alpha, object->fill_rgba);
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                 const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params) {
  Collector* c = collector(dev);
  // The path's box grown by half the line width on every side (MuPDF's own stroke bound
  // allows for the longest miter, ten times as much).
  const float half = stroke->linewidth * fz_matrix_expansion(ctm) / 2;
  const fz_rect bounds = fz_expand_rect(fz_bound_path(ctx, path, nullptr, ctm), half);
  KvFpdfPageObject* object = nullptr;
  if (c->joint && c->joint_fill != nullptr) {
    // The fill of the same operator made the object; the stroke joins it.
    object = c->joint_fill;
    object->bounds = fz_union_rect(object->bounds, bounds);
    object->has_bounds = fz_is_valid_rect(object->bounds);
    c->joint_fill = nullptr;
  } else {
    object = add_path(ctx, c, path, bounds, ctm);
  }
  if (object == nullptr) return;
  object->stroke = true;
  object->has_stroke_color = to_rgba(ctx, cs, color, alpha, object->stroke_rgba);
  object->line_width = stroke->linewidth;
  object->line_cap = static_cast<int>(stroke->start_cap);
  object->line_join = static_cast<int>(stroke->linejoin);
  object->dash_phase = stroke->dash_phase;
  try {
    object->dashes.assign(stroke->dash_list, stroke->dash_list + std::max(stroke->dash_len, 0));
  } catch (...) {
    cut(c, KV_OBJECTS_CUT_MEMORY);
  }
}

// Clips opened while a pattern's clip is open are counted, so that its own pop is known.
void count_clip(Collector* c) {
  if (c->pattern_what != 0) ++c->pattern_depth;
}

void open_pattern_clip(fz_context* ctx, Collector* c, int what, const fz_path* path,
                       const fz_stroke_state* stroke, int even_odd, fz_matrix ctm) {
  c->pattern_what = what;
  c->pattern_depth = 1;
  c->pattern_path = fz_keep_path(ctx, path);
  c->pattern_stroke = stroke != nullptr ? fz_keep_stroke_state(ctx, stroke) : nullptr;
  c->pattern_ctm = ctm;
  c->pattern_even_odd = even_odd;
  ++c->hidden;
}

void close_pattern_clip(fz_context* ctx, Collector* c) {
  if (c->pattern_what == 0) return;
  --c->hidden;
  c->pattern_what = 0;
  fz_drop_path(ctx, c->pattern_path);
  fz_drop_stroke_state(ctx, c->pattern_stroke);
  c->pattern_path = nullptr;
  c->pattern_stroke = nullptr;
}

// A pattern clip of a painting operator: only the operator's clip path (W) is left open when
// the operator ends, and run_paint drops it then.
void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
               fz_matrix ctm, fz_rect) {
  Collector* c = collector(dev);
  if (c->painting && c->hidden == 0 && c->pattern_what == 0) {
    open_pattern_clip(ctx, c, 1, path, nullptr, even_odd, ctm);
  } else {
    count_clip(c);
  }
}

void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                      const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
  Collector* c = collector(dev);
  if (c->painting && c->hidden == 0 && c->pattern_what == 0) {
    open_pattern_clip(ctx, c, 2, path, stroke, 0, ctm);
  } else {
    count_clip(c);
  }
}

void clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_rect) {
  count_clip(collector(dev));
}

void pop_clip(fz_context* ctx, fz_device* dev) {
  Collector* c = collector(dev);
  if (c->pattern_what == 0 || --c->pattern_depth > 0) return;
  const int what = c->pattern_what;
  fz_path* path = fz_keep_path(ctx, c->pattern_path);
  fz_stroke_state* stroke = fz_keep_stroke_state(ctx, c->pattern_stroke);
  float rgb[3];
  std::copy_n(what == 1 ? c->fill_pattern_rgb : c->stroke_pattern_rgb, 3, rgb);
  const float alpha = 1.0f;
  const fz_matrix ctm = c->pattern_ctm;
  const int even_odd = c->pattern_even_odd;
  close_pattern_clip(ctx, c);
  fz_try(ctx) {
    if (what == 1) {
      fill_path(ctx, dev, path, even_odd, ctm, fz_device_rgb(ctx), rgb, alpha,
                fz_default_color_params);
    } else {
      stroke_path(ctx, dev, path, stroke, ctm, fz_device_rgb(ctx), rgb, alpha,
                  fz_default_color_params);
    }
  }
  fz_always(ctx) {
    fz_drop_path(ctx, path);
    fz_drop_stroke_state(ctx, stroke);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void text_object(fz_context* ctx, fz_device* dev, const fz_text* text,
                 const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha) {
  Collector* c = collector(dev);
  if (!listed(c, FPDF_PAGEOBJ_TEXT)) return;  // measuring text costs more than drawing it
  KvFpdfPageObject* object =
      add_object(c, FPDF_PAGEOBJ_TEXT, fz_bound_text(ctx, text, stroke, ctm), ctm);
  if (object == nullptr) return;
  if (stroke != nullptr) {
    object->has_stroke_color = to_rgba(ctx, cs, color, alpha, object->stroke_rgba);
  } else {
    object->has_fill_color = to_rgba(ctx, cs, color, alpha, object->fill_rgba);
  }
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
               fz_colorspace* cs, const float* color, float alpha, fz_color_params) {
  text_object(ctx, dev, text, nullptr, ctm, cs, color, alpha);
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                 const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params) {
  text_object(ctx, dev, text, stroke, ctm, cs, color, alpha);
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  count_clip(collector(dev));
  text_object(ctx, dev, text, nullptr, ctm, nullptr, nullptr, 1);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                      const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
  count_clip(collector(dev));
  text_object(ctx, dev, text, stroke, ctm, nullptr, nullptr, 1);
}

// Invisible text is text all the same: clearing a page must take it too.
void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  text_object(ctx, dev, text, nullptr, ctm, nullptr, nullptr, 1);
}

void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float,
                fz_color_params) {
  if (!listed(collector(dev), FPDF_PAGEOBJ_SHADING)) return;
  add_object(collector(dev), FPDF_PAGEOBJ_SHADING, fz_bound_shade(ctx, shade, ctm), ctm);
}

void fill_image(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, float, fz_color_params) {
  add_object(collector(dev), FPDF_PAGEOBJ_IMAGE, fz_transform_rect(fz_unit_rect, ctm), ctm);
}

void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm,
                     fz_colorspace* cs, const float* color, float alpha, fz_color_params) {
  KvFpdfPageObject* object = add_object(collector(dev), FPDF_PAGEOBJ_IMAGE,
                                        fz_transform_rect(fz_unit_rect, ctm), ctm);
  if (object != nullptr) object->has_fill_color = to_rgba(ctx, cs, color, alpha, object->fill_rgba);
}

void begin_mask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*,
                fz_color_params) {
  count_clip(collector(dev));  // the mask stays until its pop
  ++collector(dev)->hidden;
}

void end_mask(fz_context*, fz_device* dev) { --collector(dev)->hidden; }

int begin_tile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
  ++collector(dev)->hidden;
  return 0;  // run the tile's content: it is hidden, not skipped
}

void end_tile(fz_context*, fz_device* dev) { --collector(dev)->hidden; }

void hook_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
                  pdf_obj* page_resources) {
  Collector* c = running;
  KvFpdfPageObject* object = add_object(c, FPDF_PAGEOBJ_FORM, fz_empty_rect, fz_identity);
  const fz_rect outer = c->form_bounds;
  c->form_bounds = fz_empty_rect;
  ++c->form_depth;
  fz_try(ctx) { c->run_Do_form(ctx, proc, name, form, page_resources); }
  fz_always(ctx) { --c->form_depth; }
  fz_catch(ctx) { fz_rethrow(ctx); }
  if (object != nullptr) {
    object->bounds = c->form_bounds;
    object->has_bounds = fz_is_valid_rect(c->form_bounds);
  }
  c->form_bounds = c->form_depth > 0 ? fz_union_rect(outer, c->form_bounds) : fz_empty_rect;
}

// A painting operator of the page, outside any pattern cell or mask: a clip it opens is the
// clip of a pattern (see Collector), and one still open when it ends is its own clip path.
void run_paint(fz_context* ctx, pdf_processor* proc, void (*op)(fz_context*, pdf_processor*)) {
  Collector* c = running;
  if (c->painting || c->hidden > 0) {
    op(ctx, proc);
    return;
  }
  c->painting = true;
  fz_try(ctx) { op(ctx, proc); }
  fz_always(ctx) {
    c->painting = false;
    close_pattern_clip(ctx, c);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Fill-and-stroke operators: the fill and the stroke they draw make one object.
void run_joint(fz_context* ctx, pdf_processor* proc,
               void (*op)(fz_context*, pdf_processor*)) {
  Collector* c = running;
  c->joint = true;
  c->joint_fill = nullptr;
  fz_try(ctx) { run_paint(ctx, proc, op); }
  fz_always(ctx) {
    c->joint = false;
    c->joint_fill = nullptr;
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void hook_B(fz_context* ctx, pdf_processor* proc) { run_joint(ctx, proc, running->run_B); }
void hook_Bstar(fz_context* ctx, pdf_processor* proc) { run_joint(ctx, proc, running->run_Bstar); }
void hook_b(fz_context* ctx, pdf_processor* proc) { run_joint(ctx, proc, running->run_b); }
void hook_bstar(fz_context* ctx, pdf_processor* proc) { run_joint(ctx, proc, running->run_bstar); }
void hook_S(fz_context* ctx, pdf_processor* proc) { run_paint(ctx, proc, running->run_S); }
void hook_s(fz_context* ctx, pdf_processor* proc) { run_paint(ctx, proc, running->run_s); }
void hook_F(fz_context* ctx, pdf_processor* proc) { run_paint(ctx, proc, running->run_F); }
void hook_f(fz_context* ctx, pdf_processor* proc) { run_paint(ctx, proc, running->run_f); }
void hook_fstar(fz_context* ctx, pdf_processor* proc) { run_paint(ctx, proc, running->run_fstar); }

// An uncoloured pattern's colour, its components read by their count as gray, RGB or CMYK;
// a middle grey for any other pattern.
void set_pattern_rgb(fz_context* ctx, const pdf_pattern* pat, int n, const float* color,
                     float rgb[3]) {
  std::fill(rgb, rgb + 3, 191.0f / 255.0f);
  if (pat == nullptr || !pat->ismask || color == nullptr) return;
  fz_colorspace* cs = n == 1 ? fz_device_gray(ctx)
                      : n == 3 ? fz_device_rgb(ctx)
                      : n == 4 ? fz_device_cmyk(ctx)
                               : nullptr;
  if (cs == nullptr) return;
  float clamped[4];
  for (int i = 0; i < n; ++i) clamped[i] = std::clamp(color[i], 0.0f, 1.0f);
  fz_convert_color(ctx, cs, clamped, fz_device_rgb(ctx), rgb, nullptr, fz_default_color_params);
}

void hook_sc_pattern(fz_context* ctx, pdf_processor* proc, const char* name, pdf_pattern* pat,
                     int n, float* color) {
  set_pattern_rgb(ctx, pat, n, color, running->fill_pattern_rgb);
  running->run_sc_pattern(ctx, proc, name, pat, n, color);
}

void hook_SC_pattern(fz_context* ctx, pdf_processor* proc, const char* name, pdf_pattern* pat,
                     int n, float* color) {
  set_pattern_rgb(ctx, pat, n, color, running->stroke_pattern_rgb);
  running->run_SC_pattern(ctx, proc, name, pat, n, color);
}

// Puts `hook` in place of the processor's handler of an operator, which is kept in `kept` for
// the hook to run.
template <typename Handler>
void install_hook(Handler& handler, Handler& kept, std::type_identity_t<Handler> hook) {
  kept = handler;
  handler = hook;
}

}  // namespace

void collect_page_objects(KvFpdfPage* page) {
  if (page->objects_collected) return;
  page->objects_collected = true;
  fz_context* ctx = page->document->ctx;
  Collector* c = nullptr;
  pdf_processor* proc = nullptr;
  guarded(ctx, [&](fz_context* ctx) {
    fz_var(c);
    fz_var(proc);
    fz_try(ctx) {
      c = fz_new_derived_device(ctx, Collector);
      c->page = page;
      c->form_bounds = fz_empty_rect;
      std::fill(c->fill_pattern_rgb, c->fill_pattern_rgb + 3, 191.0f / 255.0f);
      std::fill(c->stroke_pattern_rgb, c->stroke_pattern_rgb + 3, 191.0f / 255.0f);
      c->super.fill_path = fill_path;
      c->super.stroke_path = stroke_path;
      c->super.fill_text = fill_text;
      c->super.stroke_text = stroke_text;
      c->super.clip_text = clip_text;
      c->super.clip_stroke_text = clip_stroke_text;
      c->super.ignore_text = ignore_text;
      c->super.clip_path = clip_path;
      c->super.clip_stroke_path = clip_stroke_path;
      c->super.clip_image_mask = clip_image_mask;
      c->super.pop_clip = pop_clip;
      c->super.fill_shade = fill_shade;
      c->super.fill_image = fill_image;
      c->super.fill_image_mask = fill_image_mask;
      c->super.begin_mask = begin_mask;
      c->super.end_mask = end_mask;
      c->super.begin_tile = begin_tile;
      c->super.end_tile = end_tile;
      // Page space: PDF user space, y up, no page transform.
      proc = pdf_new_run_processor(ctx, &c->super, fz_identity, "View", nullptr, nullptr,
                                   nullptr);
      install_hook(proc->op_Do_form, c->run_Do_form, hook_Do_form);
      install_hook(proc->op_B, c->run_B, hook_B);
      install_hook(proc->op_Bstar, c->run_Bstar, hook_Bstar);
      install_hook(proc->op_b, c->run_b, hook_b);
      install_hook(proc->op_bstar, c->run_bstar, hook_bstar);
      install_hook(proc->op_S, c->run_S, hook_S);
      install_hook(proc->op_s, c->run_s, hook_s);
      install_hook(proc->op_F, c->run_F, hook_F);
      install_hook(proc->op_f, c->run_f, hook_f);
      install_hook(proc->op_fstar, c->run_fstar, hook_fstar);
      install_hook(proc->op_sc_pattern, c->run_sc_pattern, hook_sc_pattern);
      install_hook(proc->op_SC_pattern, c->run_SC_pattern, hook_SC_pattern);
      if (page->paths_only) {
        // Operators that draw no path of the page are not run: the interpreter then neither
        // loads their fonts, images, shadings and forms nor lays their text out. Inside a form,
        // no path is the page's. With the other objects left out too, bench/drawings_bench.py
        // --rounds 3 went from 1.16, 1.02 and 1.22 times PyMuPDF's speed to 2.61, 1.57 and
        // 2.07 (freeculture, pgfmanual, source2e).
        proc->op_Tf = nullptr;
        proc->op_Tj = nullptr;
        proc->op_TJ = nullptr;
        proc->op_squote = nullptr;
        proc->op_dquote = nullptr;
        proc->op_BI = nullptr;
        proc->op_sh = nullptr;
        proc->op_Do_image = nullptr;
        proc->op_Do_form = nullptr;
      }
      running = c;
      pdf_obj* resources = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Resources));
      pdf_obj* contents = pdf_dict_get(ctx, page->obj, PDF_NAME(Contents));
      pdf_process_contents(ctx, proc, page->document->doc, resources, contents, nullptr);
      pdf_close_processor(ctx, proc);
      fz_close_device(ctx, &c->super);
    }
    fz_always(ctx) {
      running = nullptr;
      pdf_drop_processor(ctx, proc);
      fz_drop_device(ctx, c != nullptr ? &c->super : nullptr);
    }
    fz_catch(ctx) {
      // A content stream that breaks off keeps the objects read before the break; running
      // out of memory is no fault of the page.
      if (fz_caught(ctx) == FZ_ERROR_MEMORY && page->objects_cut == KV_OBJECTS_WHOLE) {
        page->objects_cut = KV_OBJECTS_CUT_MEMORY;
      }
    }
  });
}

}  // namespace KvFpdf
