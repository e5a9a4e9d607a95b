// Reading page objects: type, bounds, matrix, colours, stroke style and path segments.
#include <algorithm>

#include "pdfium/fpdf_internal.h"

namespace {

// Narrows a handle to a path object: null for a null handle or any other type, so the segment and
// draw-mode readers below return their failure value for non-path objects.
KvFpdfPageObject* path_object(FPDF_PAGEOBJECT object) {
  return object != nullptr && object->type == FPDF_PAGEOBJ_PATH ? object : nullptr;
}

// Writes the four 0..255 channels only when the object has that colour and all four outputs are
// given; otherwise nothing is written and the result is 0.
FPDF_BOOL copy_rgba(bool has, const unsigned int rgba[4], unsigned int* R, unsigned int* G,
                    unsigned int* B, unsigned int* A) {
  if (!has || R == nullptr || G == nullptr || B == nullptr || A == nullptr) return 0;
  *R = rgba[0], *G = rgba[1], *B = rgba[2], *A = rgba[3];
  return 1;
}

}  // namespace

// Collects the page's objects on first use (collect_page_objects fills them once), so later calls
// count the same list; -1 marks a null page.
int FPDFPage_CountObjects(FPDF_PAGE page) {
  if (page == nullptr) return -1;
  KvFpdf::collect_page_objects(page);
  return static_cast<int>(page->objects.size());
}

// Collects first so that the reason reflects a finished collection; a null page reads as whole.
int KvFpdfPage_ObjectsCut(FPDF_PAGE page) {
  if (page == nullptr) return KV_OBJECTS_WHOLE;
  KvFpdf::collect_page_objects(page);
  return page->objects_cut;
}

// Takes effect only before the first collection: once objects_collected is set, the list is fixed
// and the flag is ignored.
void KvFpdfPage_CollectPathsOnly(FPDF_PAGE page) {
  if (page != nullptr && !page->objects_collected) page->paths_only = true;
}

// The handle points into the page's own list, so it lives until the page is closed; the caller
// must not free it.
FPDF_PAGEOBJECT FPDFPage_GetObject(FPDF_PAGE page, int index) {
  if (page == nullptr || index < 0) return nullptr;
  KvFpdf::collect_page_objects(page);
  if (static_cast<size_t>(index) >= page->objects.size()) return nullptr;
  return page->objects[index].get();
}

int FPDFPageObj_GetType(FPDF_PAGEOBJECT object) {
  return object == nullptr ? FPDF_PAGEOBJ_UNKNOWN : object->type;
}

// Fails, leaving the outputs untouched, when the object has no bounds; the box is on the page with
// the stroke included.
FPDF_BOOL FPDFPageObj_GetBounds(FPDF_PAGEOBJECT object, float* left, float* bottom,
                                float* right, float* top) {
  if (object == nullptr || !object->has_bounds || left == nullptr || bottom == nullptr ||
      right == nullptr || top == nullptr) {
    return 0;
  }
  *left = object->bounds.x0, *bottom = object->bounds.y0;
  *right = object->bounds.x1, *top = object->bounds.y1;
  return 1;
}

// Every non-null object has a matrix, identity unless collection set another.
FPDF_BOOL FPDFPageObj_GetMatrix(FPDF_PAGEOBJECT object, FS_MATRIX* matrix) {
  if (object == nullptr || matrix == nullptr) return 0;
  const fz_matrix& m = object->matrix;
  *matrix = FS_MATRIX{m.a, m.b, m.c, m.d, m.e, m.f};
  return 1;
}

FPDF_BOOL FPDFPageObj_GetFillColor(FPDF_PAGEOBJECT object, unsigned int* R, unsigned int* G,
                                   unsigned int* B, unsigned int* A) {
  return object == nullptr ? 0 : copy_rgba(object->has_fill_color, object->fill_rgba, R, G, B, A);
}

FPDF_BOOL FPDFPageObj_GetStrokeColor(FPDF_PAGEOBJECT object, unsigned int* R, unsigned int* G,
                                     unsigned int* B, unsigned int* A) {
  return object == nullptr
             ? 0
             : copy_rgba(object->has_stroke_color, object->stroke_rgba, R, G, B, A);
}

// Only a stroked object reports a width; a fill-only path fails even though line_width holds its
// default of 1.
FPDF_BOOL FPDFPageObj_GetStrokeWidth(FPDF_PAGEOBJECT object, float* width) {
  if (object == nullptr || !object->stroke || width == nullptr) return 0;
  *width = object->line_width;
  return 1;
}

int FPDFPageObj_GetLineCap(FPDF_PAGEOBJECT object) {
  return object == nullptr ? -1 : object->line_cap;
}

int FPDFPageObj_GetLineJoin(FPDF_PAGEOBJECT object) {
  return object == nullptr ? -1 : object->line_join;
}

FPDF_BOOL FPDFPageObj_GetDashPhase(FPDF_PAGEOBJECT object, float* phase) {
  if (object == nullptr || phase == nullptr) return 0;
  *phase = object->dash_phase;
  return 1;
}

int FPDFPageObj_GetDashCount(FPDF_PAGEOBJECT object) {
  return object == nullptr ? -1 : static_cast<int>(object->dashes.size());
}

// The buffer must hold at least every dash; exactly dashes.size() values are copied and the rest
// of the buffer is left as it was, so an empty dash list succeeds and copies nothing.
FPDF_BOOL FPDFPageObj_GetDashArray(FPDF_PAGEOBJECT object, float* dash_array,
                                   size_t dash_count) {
  if (object == nullptr || dash_array == nullptr || dash_count < object->dashes.size()) return 0;
  std::copy(object->dashes.begin(), object->dashes.end(), dash_array);
  return 1;
}

int FPDFPath_CountSegments(FPDF_PAGEOBJECT path) {
  KvFpdfPageObject* object = path_object(path);
  return object == nullptr ? -1 : static_cast<int>(object->segments.size());
}

// The segment handle points into the object's vector and is valid only while the object lives.
FPDF_PATHSEGMENT FPDFPath_GetPathSegment(FPDF_PAGEOBJECT path, int index) {
  KvFpdfPageObject* object = path_object(path);
  if (object == nullptr || index < 0 || static_cast<size_t>(index) >= object->segments.size()) {
    return nullptr;
  }
  return &object->segments[index];
}

// Both outputs are required; stroke is reported as 0 or 1.
FPDF_BOOL FPDFPath_GetDrawMode(FPDF_PAGEOBJECT path, int* fillmode, FPDF_BOOL* stroke) {
  KvFpdfPageObject* object = path_object(path);
  if (object == nullptr || fillmode == nullptr || stroke == nullptr) return 0;
  *fillmode = object->fill_mode;
  *stroke = object->stroke ? 1 : 0;
  return 1;
}

FPDF_BOOL FPDFPathSegment_GetPoint(FPDF_PATHSEGMENT segment, float* x, float* y) {
  if (segment == nullptr || x == nullptr || y == nullptr) return 0;
  *x = segment->x, *y = segment->y;
  return 1;
}

int FPDFPathSegment_GetType(FPDF_PATHSEGMENT segment) {
  return segment == nullptr ? FPDF_SEGMENT_UNKNOWN : segment->type;
}

// A null segment reads as not closing.
FPDF_BOOL FPDFPathSegment_GetClose(FPDF_PATHSEGMENT segment) {
  return segment != nullptr && segment->close ? 1 : 0;
}
