// The fonts of form resources. A font that the page itself names runs in its forms with the
// page getters' values; any other font gets the form builder's own values, built from its
// dictionaries alone (no font program, italic marker, font name or style markers) and kept
// apart from the page caches. Either way a result depends only on the page, never on which
// page or thread met a font first.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "cmap/codespace_ranges.h"
#include "fonts/cid_widths.h"
#include "fonts/code_to_unicode_maps.h"
#include "fonts/font_dict.h"
#include "fonts/font_objects.h"
#include "fonts/font_subset_prefix.h"
#include "fonts/font_widths.h"
#include "fonts/form_xobjects.h"
#include "fonts/resource_frame.h"
#include "fonts/standard_font_metrics.h"
#include "fonts/type3_fonts.h"
#include "fonts/vertical_metrics.h"
#include "fonts/vertical_writing.h"
#include "pdf/dict_text.h"
#include "pdf/number_readers.h"
#include "pdf/ref_values.h"

namespace KorExtract {
namespace {

constexpr int kDefaultWidthKey = -1;

float width_of_n(const std::string& base) {
  return standard_font_glyph_width(base.data(), base.size(), 'n');
}

FontWidthMap form_font_widths(KorPdfDocument& doc, const KorPdfObject& font, bool type0,
                              bool type3, const FontMatrix& matrix, bool matrix_read) {
  const std::string& d = font.dict;
  std::string descriptor;
  get_font_descriptor_text(doc, d, descriptor);
  const double missing =
      descriptor.empty() ? -1.0 : find_number_after_key(descriptor, "/MissingWidth", -1.0);
  float dw = missing > 0 ? saturating_float(missing / 1000.0) : -1.0f;
  const std::string base = strip_font_subset_prefix(find_name_after_key(d, "/BaseFont"));
  FontWidthMap w;
  if (type3) {
    long first = saturating_int32(find_number_after_key(d, "/FirstChar", -1));
    long last = saturating_int32(find_number_after_key(d, "/LastChar", -1));
    if (last > 255 || last < first || first < 0) first = last = 0;
    const float scale = matrix_read ? matrix[0] : 1.0f;
    long code = first;
    for (const double value : read_widths_array(doc, d, first, last)) {
      w[static_cast<int>(code++)] = scale_type3_width(saturating_float(value), scale);
    }
    w[kDefaultWidthKey] = 0;
  } else if (!type0) {
    long first = std::max<long>(saturating_int32(find_number_after_key(d, "/FirstChar", 0)), 0);
    long last = saturating_int32(find_number_after_key(d, "/LastChar", 255));
    if (last < first || last > 255) last = 255;
    long code = first;
    for (const double value : read_widths_array(doc, d, first, last)) {
      w[static_cast<int>(code++)] = saturating_float(value / 1000.0);
    }
    if (!(dw > 0)) dw = width_of_n(base);
    w[kDefaultWidthKey] = dw;
    for (code = first; code <= last; ++code) {
      w.try_emplace(static_cast<int>(code),
                    standard_font_glyph_width(base.data(), base.size(),
                                              static_cast<unsigned int>(code)));
    }
  } else {
    KorPdfObject descendant;
    if (descendant_font(doc, d, descendant)) {
      const std::string& cid_font = descendant.dict;
      w[kDefaultWidthKey] = saturating_float(
          find_number_after_key(text_from_whole_key(cid_font, "/DW"), "/DW", 1000.0) / 1000.0);
      std::string array;
      if (get_value_text_after_key(doc, text_from_whole_key(cid_font, "/W"), "/W", array)) {
        parse_cid_widths(array, w);
      }
    }
    if (w.count(kDefaultWidthKey) == 0) w[kDefaultWidthKey] = dw > 0 ? dw : width_of_n(base);
  }
  return w;
}

KorFontVerticalMetrics form_font_vertical_metrics(KorPdfDocument& doc, const KorPdfObject& font,
                                                  bool type0, bool type3, const FontMatrix& m,
                                                  bool matrix_read) {
  const std::string base = find_name_after_key(font.dict, "/BaseFont");
  KorFontVerticalMetrics vm = standard_font_vertical_metrics(base.data(), base.size());
  std::string descriptor;
  get_font_descriptor_text(doc, font.dict, descriptor);
  if (descriptor.empty() && type0) {
    KorPdfObject descendant;
    if (descendant_font(doc, font.dict, descendant))
      get_font_descriptor_text(doc, descendant.dict, descriptor);
  }
  const bool found = !descriptor.empty() && apply_descriptor_extent(descriptor, vm);
  if (!found && type3) {
    apply_type3_bbox_extent(doc, font.dict, matrix_read ? m[1] : 0.0f,
                            matrix_read ? m[3] : 0.001f, matrix_read ? m[5] : 0.0f, vm);
  }
  clamp_vertical_extent(vm);
  if (type0) apply_vertical_writing(doc, font, vm);
  return vm;
}

// What the page getters built for a font of the page; a cache without the font (simple fonts
// have no codespace entry) leaves the parent's entry of that name.
void copy_page_font_values(KorPdfDocument& doc, int font_id, const std::string& name,
                           PageFontUnicodeMaps& unicode, PageFontWidthMaps& widths,
                           PageFontCodeBytesMap& code_bytes, PageFontCodespaceMap& codespaces,
                           PageFontMatrixMap& matrices, PageFontVerticalMetricsMap& vmetrics) {
  std::lock_guard<std::recursive_mutex> lock(doc.mutex);
  auto copy = [&](const auto& cache, auto& map) {
    const auto it = cache.find(font_id);
    if (it != cache.end()) map[name] = it->second;
  };
  copy(doc.font_unicode_cache, unicode);
  copy(doc.font_width_cache, widths);
  copy(doc.font_code_bytes_cache, code_bytes);
  copy(doc.font_codespace_cache, codespaces);
  copy(doc.font_matrix_cache, matrices);
  copy(doc.font_vmetrics_cache, vmetrics);
}

}  // namespace

FormFontValues build_form_font_values(KorPdfDocument& doc, int font_obj_id) {
  const KorPdfObject font = doc.read_obj(font_obj_id);
  const std::string subtype = find_name_after_key(font.dict, "/Subtype");
  const bool type0 = subtype == "Type0";
  const bool type3 = is_type3_font_subtype(subtype);
  FormFontValues v;
  v.unicode = std::make_shared<const CodeToUnicodeMap>(
      build_font_unicode_map(doc, font_obj_id, UnicodeMapUse::form));
  CodespaceList ranges;
  if (type0) {
    ranges = type0_codespace(doc, font.dict);
    v.code_bytes = 2;
    for (const KorCodeSpaceRange& r : ranges) v.code_bytes = std::max(v.code_bytes, r.num_bytes);
  }
  v.codespaces = std::make_shared<const CodespaceList>(std::move(ranges));
  const bool matrix_read = read_font_matrix(doc, font, v.matrix);
  v.vmetrics = form_font_vertical_metrics(doc, font, type0, type3, v.matrix, matrix_read);
  v.widths = std::make_shared<const FontWidthMap>(
      form_font_widths(doc, font, type0, type3, v.matrix, matrix_read));
  return v;
}

void build_form_font_maps(KorPdfDocument& doc, const std::string& resources,
                          const std::set<int>& page_font_ids, PageFontUnicodeMaps& unicode,
                          PageFontWidthMaps& widths, PageFontCodeBytesMap& code_bytes,
                          PageFontCodespaceMap& codespaces, PageFontMatrixMap& matrices,
                          PageFontVerticalMetricsMap& vmetrics) {
  if (resources.empty()) return;
  const std::string fonts = doc.find_resource_dict(resources, "/Font", false);
  if (fonts.empty()) return;
  for (const auto& ref : parse_resource_refs(fonts)) {
    const std::string& name = ref.first;
    const int font_id = ref.second;
    if (page_font_ids.count(font_id) != 0) {
      copy_page_font_values(doc, font_id, name, unicode, widths, code_bytes, codespaces,
                            matrices, vmetrics);
      continue;
    }
    const FormFontValues v = cached_font_value(doc, doc.form_font_cache, font_id,
                                               [&] { return build_form_font_values(doc, font_id); });
    unicode[name] = v.unicode;
    widths[name] = v.widths;
    code_bytes[name] = v.code_bytes;
    codespaces[name] = v.codespaces;
    matrices[name] = v.matrix;
    vmetrics[name] = v.vmetrics;
  }
}

}  // namespace KorExtract
