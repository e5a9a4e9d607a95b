/*
 * Converts the caller's top-down rectangles into user-space zones and rewrites one page's content
 * stream against them. KorvanE_RedactPage reads the page geometry, its decoded content and its
 * per-font maps, form map, ink boxes, property lists and paint resources inside one setup-memo
 * scope. It hands all of them to redact_content_stream, starting from the identity matrix, and
 * then stamps the page index on stripped lists that name neither a page nor a form. The zones are
 * converted first because the rewriter compares them with user-space coordinates.
 */
#include "redact/page_redaction.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "fonts/glyph_ink_boxes.h"
#include "fonts/graphics_state_fonts.h"
#include "fonts/page_geometry.h"
#include "fonts/page_setup_memo.h"
#include "pdf/page_content_streams.h"
#include "redact/content_rewriter.h"
#include "redact/paint_resources.h"
#include "redact/property_lists.h"

namespace korvane {

namespace {

// Farther out than any glyph of a page: an infinite side becomes this, so that the inverse
// display matrix never multiplies an infinity by 0 (NaN, a zone that meets nothing).
constexpr float kFarOut = 1e30f;

// Infinities become plus or minus kFarOut, and finite values inside that range pass unchanged;
// callers reject NaN before calling this.
float clamped(float v) { return std::min(std::max(v, -kFarOut), kFarOut); }

}  // namespace

std::vector<KorRedactZone> zones_in_user_space(const std::vector<KorRedactZone_TopDown>& zones,
                                               const float* display_matrix,
                                               const KorExtract::Rect& media_box) {
  std::vector<KorRedactZone> out;
  out.reserve(zones.size());
  std::vector<KorRedactZone_TopDown> finite;
  finite.reserve(zones.size());
  // Every zone is checked before any is converted, so one NaN throws before out receives anything.
  for (const KorRedactZone_TopDown& z : zones) {
    if (std::isnan(z.x0) || std::isnan(z.top) || std::isnan(z.x1) || std::isnan(z.bottom)) {
      throw std::invalid_argument("a redaction rectangle holds NaN");
    }
    finite.push_back({clamped(z.x0), clamped(z.top), clamped(z.x1), clamped(z.bottom)});
  }
  if (display_matrix != nullptr) {
    const float a = display_matrix[0], b = display_matrix[1], c = display_matrix[2],
                d = display_matrix[3], e = display_matrix[4], f = display_matrix[5];
    const float det = a * d - b * c;
    // A singular matrix has no inverse, so control falls through to the media-box measurement
    // below.
    if (det != 0.0f) {
      // Inverse of the affine matrix [a b c d e f]. For example, the scale 2 0 0 2 0 0 has det 4
      // and inverse 0.5 0 0 0.5 0 0, so the display point (100, 200) maps back to (50, 100).
      const RedactMatrix inverse{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det,
                                 (b * e - a * f) / det};
      for (const KorRedactZone_TopDown& z : finite) {
        const auto box = transform_rect_bbox(inverse, z.x0, z.top, z.x1, z.bottom);
        out.push_back(KorRedactZone{box[0], box[1], box[2], box[3]});
      }
      return out;
    }
  }
  for (const KorRedactZone_TopDown& z : finite) {
    // Display y grows down from the media box's top edge, so user y is y1 minus display y; bottom
    // becomes the lower user edge. For example, with a media box of 0 0 612 792, top 10 and bottom
    // 50 give user y from 742 to 782.
    out.push_back(KorRedactZone{z.x0 + media_box.x0, media_box.y1 - z.bottom,
                                z.x1 + media_box.x0, media_box.y1 - z.top});
  }
  return out;
}

std::vector<uint8_t> KorvanE_RedactPage(KorExtract::KorPdfDocument& doc, int page_index,
                                        const std::vector<KorRedactZone_TopDown>& zones,
                                        KorRedactedForms& forms_out,
                                        const float* display_matrix) {
  // The getters below, and the look-ups of the page's patterns, graphics states and property
  // lists, find the page's resources once. Callgrind, bench/redact_bench.py's whole
  // redact_pages_bytes job: freeculture.pdf 1.023 billion instructions with it, 1.302 without.
  KorExtract::PageSetupMemo setup;
  const KorExtract::PageSetupMemo::Scope remembering(setup, doc, page_index);
  const KorExtract::PageGeometry geometry = doc.get_page_geometry(page_index);
  const std::vector<KorRedactZone> user_zones =
      zones_in_user_space(zones, display_matrix, geometry.media_box);
  // The bytes extraction reads, so that both agree on what the page shows.
  bool decoded = true;
  // page_content_checked clears decoded when the content cannot be decoded.
  const std::vector<uint8_t> content = KorExtract::page_content_checked(doc, page_index, decoded);
  if (!decoded) throw std::runtime_error("its content does not decode");
  // A page without content returns before forms_out is touched, but the geometry was already read
  // and NaN zones already threw.
  if (content.empty()) return {};
  const KorExtract::PageFontWidthMaps widths = doc.get_page_font_width_map(page_index);
  const KorExtract::PageFontCodeBytesMap code_bytes = doc.get_page_font_code_bytes_map(page_index);
  const KorExtract::PageFontCodespaceMap codespaces = doc.get_page_font_codespace_map(page_index);
  const KorExtract::PageFontVerticalMetricsMap vmetrics =
      doc.get_page_font_vertical_metrics_map(page_index);
  const auto forms = doc.get_page_form_xobject_map(page_index);
  const KorExtract::PageFontInkBoxes ink_boxes = KorExtract::page_font_ink_boxes(doc, page_index);
  const auto state_fonts = KorExtract::page_graphics_state_fonts(doc, page_index);
  DocumentPropertyLists property_lists(doc, page_index);
  DocumentPaintResources paint_resources(doc, page_index);
  // The page's own content starts at the identity, the same space user_zones is in.
  const std::string text = redact_content_stream(content.data(), content.size(),
                                                 {.ctm = kRedactIdentity,
                                                  .zones = user_zones,
                                                  .widths = widths,
                                                  .code_bytes = code_bytes,
                                                  .codespaces = codespaces,
                                                  .vmetrics = vmetrics,
                                                  .forms = forms.get(),
                                                  .property_lists = &property_lists,
                                                  .graphics_state_fonts = state_fonts.get(),
                                                  .paint_resources = &paint_resources,
                                                  .ink_boxes = &ink_boxes},
                                                 forms_out);
  // The page's own lists are told apart from other pages' by its index.
  std::set<KorStrippedList> lists;
  // Each list is taken by copy so its page can be set; the set orders the lists and merges
  // duplicates, such as the same list stripped under several placements.
  for (KorStrippedList list : forms_out.stripped_lists) {
    // A negative page with form 0 marks a list from this page's own content.
    if (list.page < 0 && list.form == 0) list.page = page_index;
    lists.insert(std::move(list));
  }
  forms_out.stripped_lists = std::move(lists);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace korvane
