// A page's media box, crop box and rotation as stored, inherited through the page tree.
// KorPdfDocument::get_page_geometry (document.h) returns it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace KorExtract {

struct Rect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
};

// The smallest rectangle holding both.
inline Rect rect_union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
              std::max(a.y1, b.y1)};
}

struct PageGeometry {
  Rect media_box{0, 0, 595, 842};
  Rect crop_box{0, 0, 595, 842};
  int32_t rotate = 0;
};

// What one page-tree node gives of the inherited values, and its parent (-1 when none). A box
// is given only under its exact key (/CropBox, /MediaBox) and when it can bound a page
// (usable_page_box); /Rotate is an integer, written in place or through a reference.
struct PageNodeAttributes {
  bool has_crop = false, has_media = false, has_rotate = false;
  Rect crop, media;
  int32_t rotate = 0;
  int parent = -1;
};

// The rule of inheritance, for every reader of the page tree (the document core, and the page
// services on their own documents): fed the nodes from the page up its /Parent chain, each of
// crop box, media box and rotation comes from the nearest node that gives it; the media box
// defaults to 0 0 595 842, the crop box to the media box, the rotation to 0.
class InheritedGeometry {
 public:
  // Takes one node, nearer nodes first; true once nothing further up can change the result.
  bool take(const PageNodeAttributes& node);
  PageGeometry result() const;

 private:
  PageNodeAttributes found_;
};

// Reads four numbers from an array text such as "[0 0 612 792]"; false when fewer convert.
bool parse_box_array(const std::string& text, Rect& out);

// Whether a box can bound a page: four finite numbers within kMaxPageBoxCoordinate
// (font_limits.h) and at least one unit wide and high. A page box that cannot counts as absent
// where it is given, so that the page takes its parent's or the default.
bool usable_page_box(const Rect& box);

// The part of the page that shows, in user space with x0 <= x1 and y0 <= y1: the crop box cut
// to the media box, or the media box alone where the two do not overlap by a usable box (and
// the default media box where the geometry's own is not usable). Page outputs and the renderer
// all measure the page by it.
Rect visible_box(const PageGeometry& geometry);

}  // namespace KorExtract
