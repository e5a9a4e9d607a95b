/*
 * Reads each page's media box, crop box and rotation from its page-tree node and its /Parent
 * chain, and merges them with InheritedGeometry. read_node_attributes reads one node's boxes and
 * /Rotate. get_page_geometry reads the page itself fresh and its ancestors through
 * cached_node_attributes, which keeps each ancestor's attributes in the document's derived-value
 * caches under the document mutex. visible_box then intersects the crop and media boxes into the
 * area that shows.
 */
#include "fonts/page_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fonts/array_numbers.h"
#include "fonts/derived_value_caches.h"
#include "fonts/font_limits.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/ref_values.h"
#include "pdf/short_lock.h"

namespace KorExtract {

namespace {

// The four numbers of a box's array text, from just after its first '[' to its last ']'.
bool read_box_numbers(KorPdfDocument* doc, const std::string& text, Rect& out) {
  const std::vector<double> v =
      doc != nullptr ? read_array_numbers(*doc, text, 4) : read_array_numbers(text, 4);
  // Anything other than four numbers rejects the box; each number is narrowed by saturating_float,
  // so a huge value becomes a float bound rather than overflowing.
  if (v.size() != 4) return false;
  out = Rect{saturating_float(v[0]), saturating_float(v[1]), saturating_float(v[2]),
             saturating_float(v[3])};
  return true;
}

// A usable box under key.
bool find_box(KorPdfDocument& doc, const std::string& dict, const char* key, Rect& out) {
  std::string text;
  if (!get_array_text_after_key(doc, dict, key, text)) return false;
  // A box that reads but fails usable_page_box counts as absent, so the node's parent or the
  // default supplies it instead.
  return read_box_numbers(&doc, text, out) && usable_page_box(out);
}

// The integer /Rotate holds, in place or in the object it refers to; -999 when there is none.
int read_rotate(KorPdfDocument& doc, const std::string& dict) {
  constexpr int kAbsent = -999;
  const size_t pos = value_after_key(dict, "/Rotate");
  if (pos == std::string::npos) return kAbsent;
  int num = 0, gen = 0;
  // A value that does not parse as a reference is read as a direct integer. Otherwise the
  // referenced object's body is read after leading whitespace, and a body that starts with no
  // integer counts as absent.
  if (!kv_parse_obj_ref_bounded(dict.data() + pos, dict.data() + dict.size(), num, gen)) {
    return find_int_after_key(dict, "/Rotate", kAbsent);
  }
  if (num <= 0) return kAbsent;
  const std::string body = doc.read_obj(num).body;
  const char* start = body.data();
  const char* const end = start + body.size();
  while (start < end && is_text_space(static_cast<unsigned char>(*start))) ++start;
  const char* after = nullptr;
  const long value = kv_strtol_bounded(start, end, &after);
  if (after == start) return kAbsent;
  // A long beyond 32 bits is clamped, e.g. 5000000000 becomes 2147483647.
  return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

PageNodeAttributes read_node_attributes(KorPdfDocument& doc, int node) {
  PageNodeAttributes a;
  const KorPdfObject obj = doc.read_obj(node);
  const std::string& d = obj.dict;
  a.has_crop = find_box(doc, d, "/CropBox", a.crop);
  a.has_media = find_box(doc, d, "/MediaBox", a.media);
  const int r = read_rotate(doc, d);
  if (r != -999) {
    a.rotate = r;
    a.has_rotate = true;
  }
  a.parent = KorPdfDocument::parse_ref_id_after_key(d, "/Parent");
  return a;
}

Rect normalised(const Rect& r) {
  return Rect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1),
              std::max(r.y0, r.y1)};
}

PageNodeAttributes cached_node_attributes(KorPdfDocument& doc, int node) {
  {
    // The mutex is held for the look-up and the store but released while the node is read. Two
    // threads missing the same node both read it, and emplace keeps the value stored first.
    const auto lock = lock_briefly(doc.mutex);
    auto it = derived_value_caches(doc).page_node_attributes.find(node);
    if (it != derived_value_caches(doc).page_node_attributes.end()) return it->second;
  }
  const PageNodeAttributes a = read_node_attributes(doc, node);
  const auto lock = lock_briefly(doc.mutex);
  derived_value_caches(doc).page_node_attributes.emplace(node, a);
  return a;
}

}  // namespace

bool parse_box_array(const std::string& text, Rect& out) {
  return read_box_numbers(nullptr, text, out);
}

bool usable_page_box(const Rect& box) {
  // Each coordinate must lie within kMaxPageBoxCoordinate and the box must span at least 1 unit
  // each way, in either orientation. [0 0 612 792] passes, while [0 0 0.5 792] fails on width.
  for (float value : {box.x0, box.y0, box.x1, box.y1}) {
    // Written so that NaN fails too.
    if (!(std::fabs(value) <= kMaxPageBoxCoordinate)) return false;
  }
  return std::fabs(box.x1 - box.x0) >= 1.0f && std::fabs(box.y1 - box.y0) >= 1.0f;
}

Rect visible_box(const PageGeometry& geometry) {
  // Both boxes are normalised before the intersection, so a reversed crop box such as [612 792 0
  // 0] cuts like [0 0 612 792]. When the intersection is unusable or empty, the media box alone
  // shows. For example, crop [700 0 800 100] on media [0 0 612 792] gives x0 700 > x1 612, so the
  // media box is returned.
  const Rect media =
      normalised(usable_page_box(geometry.media_box) ? geometry.media_box : PageGeometry().media_box);
  const Rect crop = normalised(geometry.crop_box);
  const Rect shown{std::max(media.x0, crop.x0), std::max(media.y0, crop.y0),
                   std::min(media.x1, crop.x1), std::min(media.y1, crop.y1)};
  return usable_page_box(shown) && shown.x0 < shown.x1 && shown.y0 < shown.y1 ? shown : media;
}

bool InheritedGeometry::take(const PageNodeAttributes& node) {
  // Only the first node that gives a value fills it, so nearer nodes win; once all three values
  // are found, the caller's walk stops.
  if (!found_.has_crop && node.has_crop) {
    found_.crop = node.crop;
    found_.has_crop = true;
  }
  if (!found_.has_media && node.has_media) {
    found_.media = node.media;
    found_.has_media = true;
  }
  if (!found_.has_rotate && node.has_rotate) {
    found_.rotate = node.rotate;
    found_.has_rotate = true;
  }
  return found_.has_crop && found_.has_media && found_.has_rotate;
}

PageGeometry InheritedGeometry::result() const {
  PageGeometry g;
  if (found_.has_media) g.media_box = found_.media;
  // The crop box defaults to the media box as already resolved, which is itself the default 0 0
  // 595 842 when no node gives one.
  g.crop_box = found_.has_crop ? found_.crop : g.media_box;
  g.rotate = found_.has_rotate ? found_.rotate : 0;
  return g;
}

PageGeometry KorPdfDocument::get_page_geometry(int page_index) {
  // An empty page list or an out-of-range index gives the default geometry.
  if (page_index < 0 || page_ids.empty() || static_cast<size_t>(page_index) >= page_ids.size()) {
    return PageGeometry();
  }
  InheritedGeometry geometry;
  std::set<int> visited;
  int node = page_ids[static_cast<size_t>(page_index)];
  // The page is read each time; its ancestors once per document, since a flat tree's one
  // parent would otherwise be copied and scanned for every page.
  // A page written in its parent's /Kids has a negative number; parents are references.
  for (int depth = 0; (depth == 0 ? node != 0 : node > 0) && depth <= limits::kMaxPageParentDepth;
       ++depth) {
    // Depth 0 accepts the page's own negative number; afterwards only positive parents continue,
    // so a parent of -1 or 0 ends the walk. The visited set stops /Parent cycles, and
    // kMaxPageParentDepth bounds the chain's length.
    if (!visited.insert(node).second) break;
    const PageNodeAttributes a = depth == 0 ? read_node_attributes(*this, node)
                                            : cached_node_attributes(*this, node);
    if (geometry.take(a)) break;
    node = a.parent;
  }
  return geometry.result();
}

}  // namespace KorExtract
