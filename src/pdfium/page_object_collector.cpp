// Page objects collected by running the page's content through MuPDF's interpreter into a
// small device: each fill, stroke, text run, image and shading it draws becomes one object, in
// content order. A form XObject is one object; what it draws only widens its bounds.
#include <algorithm>
#include <cmath>
#include <new>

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

  // The interpreter's own operators, called by the hooks around them.
  void (*run_Do_form)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
  void (*run_B)(fz_context*, pdf_processor*);
  void (*run_Bstar)(fz_context*, pdf_processor*);
  void (*run_b)(fz_context*, pdf_processor*);
  void (*run_bstar)(fz_context*, pdf_processor*);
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

KvFpdfPageObject* add_object(Collector* c, int type, fz_rect bounds, fz_matrix ctm) {
  if (cut_short(c) || c->hidden > 0) return nullptr;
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
  if (c->joint) c->joint_fill = object;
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

void text_object(fz_context* ctx, fz_device* dev, const fz_text* text,
                 const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha) {
  Collector* c = collector(dev);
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
  text_object(ctx, dev, text, nullptr, ctm, nullptr, nullptr, 1);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                      const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
  text_object(ctx, dev, text, stroke, ctm, nullptr, nullptr, 1);
}

// Invisible text is text all the same: clearing a page must take it too.
void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  text_object(ctx, dev, text, nullptr, ctm, nullptr, nullptr, 1);
}

void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float,
                fz_color_params) {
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

// Fill-and-stroke operators: the fill and the stroke they draw make one object.
void run_joint(fz_context* ctx, pdf_processor* proc,
               void (*op)(fz_context*, pdf_processor*)) {
  Collector* c = running;
  c->joint = true;
  c->joint_fill = nullptr;
  fz_try(ctx) { op(ctx, proc); }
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
      c->super.fill_path = fill_path;
      c->super.stroke_path = stroke_path;
      c->super.fill_text = fill_text;
      c->super.stroke_text = stroke_text;
      c->super.clip_text = clip_text;
      c->super.clip_stroke_text = clip_stroke_text;
      c->super.ignore_text = ignore_text;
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
      c->run_Do_form = proc->op_Do_form;
      c->run_B = proc->op_B;
      c->run_Bstar = proc->op_Bstar;
      c->run_b = proc->op_b;
      c->run_bstar = proc->op_bstar;
      proc->op_Do_form = hook_Do_form;
      proc->op_B = hook_B;
      proc->op_Bstar = hook_Bstar;
      proc->op_b = hook_b;
      proc->op_bstar = hook_bstar;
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
