#include "fonts/page_geometry.h"

#include <mutex>
#include <set>
#include <string>

#include "fonts/font_caches.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/ref_values.h"
#include "pdf/short_lock.h"

namespace KorExtract {

namespace {

bool find_box(KorPdfDocument& doc, const std::string& dict, const char* upper, const char* lower,
              Rect& out) {
  std::string text;
  if (!get_array_text_after_key(doc, dict, upper, text) &&
      !get_array_text_after_key(doc, dict, lower, text)) {
    return false;
  }
  return parse_box_array(text, out);
}

PageNodeAttributes read_node_attributes(KorPdfDocument& doc, int node) {
  PageNodeAttributes a;
  const KorPdfObject obj = doc.read_obj(node);
  const std::string& d = obj.dict;
  a.has_crop = find_box(doc, d, "/CropBox", "/cropbox", a.crop);
  // A media box without area would clip away the whole page: such a box counts as absent.
  a.has_media = find_box(doc, d, "/MediaBox", "/mediabox", a.media) && a.media.x0 != a.media.x1 &&
                a.media.y0 != a.media.y1;
  const int r = find_int_after_key(d, "/Rotate", -999);
  if (r != -999) {
    a.rotate = r;
    a.has_rotate = true;
  }
  a.parent = KorPdfDocument::parse_ref_id_after_key(d, "/Parent");
  return a;
}

PageNodeAttributes cached_node_attributes(KorPdfDocument& doc, int node) {
  {
    const auto lock = lock_briefly(doc.mutex);
    auto it = doc.font_caches->page_node_attributes.find(node);
    if (it != doc.font_caches->page_node_attributes.end()) return it->second;
  }
  const PageNodeAttributes a = read_node_attributes(doc, node);
  const auto lock = lock_briefly(doc.mutex);
  doc.font_caches->page_node_attributes.emplace(node, a);
  return a;
}

}  // namespace

bool parse_box_array(const std::string& text, Rect& out) {
  const size_t open = text.find('[');
  const size_t close = text.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close <= open) return false;
  const char* p = text.data() + open + 1;
  const char* const limit = text.data() + close;
  double v[4];
  for (double& value : v) {
    while (p < limit && is_text_space(static_cast<unsigned char>(*p))) ++p;
    if (p >= limit) return false;
    const char* end = nullptr;
    value = kv_strtod_bounded(p, limit, &end);
    if (end == p) return false;
    p = end;
  }
  out = Rect{saturating_float(v[0]), saturating_float(v[1]), saturating_float(v[2]),
             saturating_float(v[3])};
  return true;
}

PageGeometry KorPdfDocument::get_page_geometry(int page_index) {
  PageGeometry g;
  if (page_index < 0 || page_ids.empty() || static_cast<size_t>(page_index) >= page_ids.size()) {
    return g;
  }
  bool have_crop = false, have_media = false, have_rotate = false;
  Rect crop, media;
  int rotate = 0;
  std::set<int> visited;
  int node = page_ids[static_cast<size_t>(page_index)];
  // The page is read each time; its ancestors once per document, since a flat tree's one
  // parent would otherwise be copied and scanned for every page.
  // A page written in its parent's /Kids has a negative number; parents are references.
  for (int depth = 0; (depth == 0 ? node != 0 : node > 0) && depth <= limits::kMaxPageParentDepth;
       ++depth) {
    if (!visited.insert(node).second) break;
    const PageNodeAttributes a = depth == 0 ? read_node_attributes(*this, node)
                                            : cached_node_attributes(*this, node);
    if (!have_crop && a.has_crop) {
      crop = a.crop;
      have_crop = true;
    }
    if (!have_media && a.has_media) {
      media = a.media;
      have_media = true;
    }
    if (!have_rotate && a.has_rotate) {
      rotate = a.rotate;
      have_rotate = true;
    }
    if (have_crop && have_media && have_rotate) break;
    node = a.parent;
  }
  if (have_media) g.media_box = media;
  g.crop_box = have_crop ? crop : g.media_box;
  g.rotate = have_rotate ? rotate : 0;
  return g;
}

}  // namespace KorExtract
