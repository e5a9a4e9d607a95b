#include "redact/page_redaction.h"

#include <string>

#include "fonts/page_geometry.h"
#include "pdf/page_content_streams.h"
#include "redact/content_rewriter.h"

namespace korvane {

std::vector<KorRedactZone> zones_in_user_space(const std::vector<KorRedactZone_TopDown>& zones,
                                               const float* display_matrix,
                                               const KorExtract::Rect& media_box) {
  std::vector<KorRedactZone> out;
  out.reserve(zones.size());
  if (display_matrix != nullptr) {
    const float a = display_matrix[0], b = display_matrix[1], c = display_matrix[2],
                d = display_matrix[3], e = display_matrix[4], f = display_matrix[5];
    const float det = a * d - b * c;
    if (det != 0.0f) {
      const RedactMatrix inverse{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det,
                                 (b * e - a * f) / det};
      for (const KorRedactZone_TopDown& z : zones) {
        const auto box = transform_rect_bbox(inverse, z.x0, z.top, z.x1, z.bottom);
        out.push_back(KorRedactZone{box[0], box[1], box[2], box[3]});
      }
      return out;
    }
  }
  for (const KorRedactZone_TopDown& z : zones) {
    out.push_back(KorRedactZone{z.x0 + media_box.x0, media_box.y1 - z.bottom,
                                z.x1 + media_box.x0, media_box.y1 - z.top});
  }
  return out;
}

std::vector<uint8_t> KorvanE_RedactPage(KorExtract::KorPdfDocument& doc, int page_index,
                                        const std::vector<KorRedactZone_TopDown>& zones,
                                        KorRedactedForms& forms_out,
                                        const float* display_matrix) {
  const KorExtract::PageGeometry geometry = doc.get_page_geometry(page_index);
  const std::vector<KorRedactZone> user_zones =
      zones_in_user_space(zones, display_matrix, geometry.media_box);
  bool decoded = true;
  const std::vector<uint8_t> content = KorExtract::page_content_checked(doc, page_index, decoded);
  if (content.empty() || !decoded) return {};
  const KorExtract::PageFontWidthMaps widths = doc.get_page_font_width_map(page_index);
  const KorExtract::PageFontCodeBytesMap code_bytes = doc.get_page_font_code_bytes_map(page_index);
  const KorExtract::PageFontCodespaceMap codespaces = doc.get_page_font_codespace_map(page_index);
  const KorExtract::PageFontVerticalMetricsMap vmetrics =
      doc.get_page_font_vertical_metrics_map(page_index);
  const auto forms = doc.get_page_form_xobject_map(page_index);
  const std::string text =
      redact_content_stream(content.data(), content.size(), kRedactIdentity, user_zones, widths,
                            code_bytes, codespaces, vmetrics, forms, forms_out, 0);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace korvane
