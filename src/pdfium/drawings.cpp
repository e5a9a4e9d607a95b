/*
 * Builds the drawing items of one page from the layer's path objects. GetDrawingsFromPdfium first
 * raises when the page's object collection stopped early (check_whole) or when its paths would
 * make more items or elements than one call allows (check_size), and only then walks the objects
 * in order. Each path's segments become elements with y flipped by the page height
 * (path_elements), and its box goes through the page's display matrix. base_item gives the fill
 * and the stroke item the parts they share before each adds its colour and line style.
 */
#include "pdfium/drawings.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "fonts/display_matrix.h"
#include "pdfium/pdfium_limits.h"

namespace Korvane {
namespace {

// The layer's cap and join values 1 and 2 kept, anything else butt or miter.
int32_t style_value(int value) { return value == 1 || value == 2 ? value : 0; }

// Rebuilds a path's elements from its segments: moves and lines map one to one, three BEZIERTO
// points in a row become one type-3 element with their six coordinates in order, and a close flag
// adds a close element. Each y becomes page_height - y, so on a page 792 high a point at y 100
// comes out at 692.
std::vector<KvPathElement> path_elements(FPDF_PAGEOBJECT object, float page_height) {
  std::vector<KvPathElement> elements;
  float pending[3][2];
  int pending_count = 0;
  const int count = FPDFPath_CountSegments(object);
  for (int j = 0; j < count; ++j) {
    FPDF_PATHSEGMENT segment = FPDFPath_GetPathSegment(object, j);
    // A segment that cannot be read, or gives no point, is skipped and leaves any pending curve
    // points as they were.
    if (segment == nullptr) continue;
    float x = 0, y = 0;
    if (!FPDFPathSegment_GetPoint(segment, &x, &y)) continue;
    y = page_height - y;
    KvPathElement element;
    switch (FPDFPathSegment_GetType(segment)) {
      case FPDF_SEGMENT_MOVETO:
      case FPDF_SEGMENT_LINETO:
        element.type = FPDFPathSegment_GetType(segment) == FPDF_SEGMENT_MOVETO ? 0 : 1;
        element.pts[0] = x, element.pts[1] = y;
        elements.push_back(element);
        // A move or line drops any unfinished run of curve points, so a curve's three points count
        // only when they come together.
        pending_count = 0;
        break;
      case FPDF_SEGMENT_BEZIERTO:
        pending[pending_count][0] = x, pending[pending_count][1] = y;
        if (++pending_count == 3) {
          element.type = 3;
          for (int k = 0; k < 3; ++k) {
            element.pts[2 * k] = pending[k][0], element.pts[2 * k + 1] = pending[k][1];
          }
          elements.push_back(element);
          pending_count = 0;
        }
        break;
      default:
        // An unknown segment type adds nothing and drops pending curve points.
        pending_count = 0;
        break;
    }
    // The close follows the segment's own element, and any curve points still pending are dropped.
    if (FPDFPathSegment_GetClose(segment)) {
      elements.push_back(KvPathElement{4, {0, 0, 0, 0, 0, 0}});
      pending_count = 0;
    }
  }
  return elements;
}

// An item with the parts its fill and stroke share; the rest at the values of neither.
KvDrawingItem base_item(const char* type, const std::vector<KvPathElement>& elements,
                        const float matrix[6], const float bounds[4]) {
  KvDrawingItem item;
  item.type = type;
  item.elements = elements;
  std::copy(matrix, matrix + 6, item.matrix);
  std::copy(bounds, bounds + 4, item.bounds);
  return item;
}

// A list cut short is not the page's: the reason is raised instead.
void check_whole(FPDF_PAGE page) {
  // Any state other than the three named here, KV_OBJECTS_CUT_SEGMENTS among them, falls to the
  // default and names the segment bounds.
  switch (KvFpdfPage_ObjectsCut(page)) {
    case KV_OBJECTS_WHOLE:
      return;
    case KV_OBJECTS_CUT_MEMORY:
      throw std::bad_alloc();
    case KV_OBJECTS_CUT_OBJECTS:
      throw std::runtime_error("get_drawings: the page draws more than " +
                               std::to_string(KvFpdf::kMaxPageObjects) +
                               " objects, the bound of one page");
    default:
      throw std::runtime_error("get_drawings: the page's paths hold more than " +
                               std::to_string(KvFpdf::kMaxPathSegments) +
                               " segments in one path or " +
                               std::to_string(KvFpdf::kMaxPageSegments) +
                               " in all, the bounds of one page");
  }
}

// The items and path elements the page gives, counted before any is built, within the
// bounds of one call.
void check_size(FPDF_PAGE page, int count) {
  // Counts at most what the loop below builds: one item for a fill mode and one for a stroke, each
  // with up to one element per segment. A path of 10 segments, filled and stroked, counts 2 items
  // and 20 elements; fewer may be built, since invisible colours drop items and curves fold three
  // segments into one.
  size_t item_count = 0, element_count = 0;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i);
    if (object == nullptr || FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_PATH) continue;
    int fill_mode = 0;
    FPDF_BOOL stroke = 0;
    FPDFPath_GetDrawMode(object, &fill_mode, &stroke);
    const size_t made = (fill_mode != 0 ? 1 : 0) + (stroke != 0 ? 1 : 0);
    item_count += made;
    // A negative segment count counts as none.
    element_count += made * static_cast<size_t>(std::max(FPDFPath_CountSegments(object), 0));
  }
  if (item_count > KvFpdf::kMaxDrawingItems) {
    throw std::runtime_error("get_drawings: the page gives more than " +
                             std::to_string(KvFpdf::kMaxDrawingItems) +
                             " drawings, the bound of one call");
  }
  if (element_count > KvFpdf::kMaxDrawingElements) {
    throw std::runtime_error("get_drawings: the page's drawings hold more than " +
                             std::to_string(KvFpdf::kMaxDrawingElements) +
                             " path elements, the bound of one call");
  }
}

}  // namespace

// Scales each 0..255 channel to 0..1: 128 gives about 0.502, and an alpha of 255 gives 1.
DrawingColor make_drawing_color(unsigned int r, unsigned int g, unsigned int b,
                                unsigned int a) {
  return DrawingColor{{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                       static_cast<float>(b) / 255.0f},
                      static_cast<float>(a) / 255.0f};
}

std::vector<KvDrawingItem> GetDrawingsFromPdfium(FPDF_PAGE page) {
  std::vector<KvDrawingItem> items;
  if (page == nullptr) return items;
  const float height = FPDF_GetPageHeightF(page);
  // Boxes in display coordinates, through the matrix every other page output uses.
  const KorExtract::DisplayMatrix display =
      KorExtract::page_display_matrix(KvFpdfPage_GetGeometry(page));
  const int count = FPDFPage_CountObjects(page);
  // check_whole runs before the empty-page return, so a page whose collection stopped early raises
  // even when it lists no objects.
  check_whole(page);
  if (count <= 0) return items;
  // check_size raises before any item is built; the reserve covers one item per object, and a path
  // both filled and stroked adds a second.
  check_size(page, count);
  items.reserve(count);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i);
    if (object == nullptr || FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_PATH) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    // An object without bounds gives no items.
    if (!FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) continue;
    const KorExtract::Rect shown =
        KorExtract::transform_rect(KorExtract::Rect{left, bottom, right, top}, display);
    const float bounds[4] = {shown.x0, shown.y0, shown.x1, shown.y1};
    std::vector<KvPathElement> elements = path_elements(object, height);
    // The identity stays when the layer gives no matrix.
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    FS_MATRIX m;
    if (FPDFPageObj_GetMatrix(object, &m)) {
      matrix[0] = m.a, matrix[1] = m.b, matrix[2] = m.c;
      matrix[3] = m.d, matrix[4] = m.e, matrix[5] = m.f;
    }
    int fill_mode = 0;
    FPDF_BOOL stroke = 0;
    FPDFPath_GetDrawMode(object, &fill_mode, &stroke);
    unsigned int fill[4] = {0, 0, 0, 0}, line[4] = {0, 0, 0, 0};
    const bool fill_ok = FPDFPageObj_GetFillColor(object, &fill[0], &fill[1], &fill[2], &fill[3]);
    const bool stroke_ok =
        FPDFPageObj_GetStrokeColor(object, &line[0], &line[1], &line[2], &line[3]);

    // A fill is reported only when the path fills, its colour was read and its alpha is not 0; the
    // stroke below keeps the same rule.
    if (fill_mode != 0 && fill_ok && fill[3] != 0) {
      KvDrawingItem item = base_item("fill", elements, matrix, bounds);
      DrawingColor color = make_drawing_color(fill[0], fill[1], fill[2], fill[3]);
      item.fill_components = std::move(color.components);
      item.fill_alpha = color.alpha;
      items.push_back(std::move(item));
    }
    if (stroke != 0 && stroke_ok && line[3] != 0) {
      KvDrawingItem item = base_item("stroke", elements, matrix, bounds);
      DrawingColor color = make_drawing_color(line[0], line[1], line[2], line[3]);
      item.stroke_components = std::move(color.components);
      item.stroke_alpha = color.alpha;
      float width = 1.0f;
      // Width and dash phase fall back to 1 and 0 when the layer does not give them.
      item.stroke_width = FPDFPageObj_GetStrokeWidth(object, &width) ? width : 1.0f;
      const int32_t cap = style_value(FPDFPageObj_GetLineCap(object));
      // The one cap the layer gives fills all three entries of line_caps.
      std::fill(item.line_caps, item.line_caps + 3, cap);
      item.line_join = style_value(FPDFPageObj_GetLineJoin(object));
      float phase = 0;
      item.dash_phase = FPDFPageObj_GetDashPhase(object, &phase) ? phase : 0.0f;
      const int dash_count = FPDFPageObj_GetDashCount(object);
      if (dash_count > 0) {
        std::vector<float> dashes(dash_count, 0.0f);
        // Dashes are kept only when the whole array was read; otherwise the item has none.
        if (FPDFPageObj_GetDashArray(object, dashes.data(), dashes.size())) {
          item.dashes = std::move(dashes);
        }
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace Korvane
