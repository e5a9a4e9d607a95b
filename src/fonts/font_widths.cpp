#include "fonts/font_widths.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "fonts/array_numbers.h"
#include "fonts/cid_widths.h"
#include "fonts/encoding_cids.h"
#include "fonts/derived_value_caches.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_widths.h"
#include "fonts/font_subset_prefix.h"
#include "fonts/resolved_values.h"
#include "fonts/resource_frame.h"
#include "fonts/standard_font_metrics.h"
#include "fonts/type3_fonts.h"
#include "pdf/dict_text.h"
#include "pdf/number_readers.h"
#include "pdf/ref_values.h"

namespace KorExtract {
namespace {

constexpr int kDefaultWidthKey = -1;
constexpr int kItalicKey = -2;

// The first number of /FontMatrix, which turns Type3 glyph-space widths into em.
float type3_width_scale(KorPdfDocument& doc, const std::string& font_dict) {
  std::string text;
  if (!get_value_text_after_key(doc, font_dict, "/FontMatrix", text)) return 1.0f;
  const std::vector<double> a = read_array_numbers(text, 1);
  if (a.empty()) return 1.0f;
  const float scale = saturating_float(a.front());
  return std::isfinite(scale) ? scale : 1.0f;
}

// /MissingWidth of the font's descriptor, else of a Type0 font's first descendant, as given;
// nothing when absent.
std::optional<float> missing_width(KorPdfDocument& doc, const std::string& font_dict,
                                   bool type0) {
  std::string descriptor;
  get_font_descriptor_text(doc, font_dict, descriptor);
  if (descriptor.empty() && type0) {
    KorPdfObject descendant;
    if (descendant_font(doc, font_dict, descendant))
      get_font_descriptor_text(doc, descendant.dict, descriptor);
  }
  if (descriptor.empty()) return std::nullopt;
  const double missing = resolved_number_after_key(doc, descriptor, "/MissingWidth", NAN);
  if (!std::isfinite(missing)) return std::nullopt;
  return saturating_float(missing / 1000.0);
}

// A composite font draws a CID that /W leaves out with /DW, whatever its program holds: the
// program's own advances are not what the renderer places the glyph by.
void composite_widths(KorPdfDocument& doc, const KorPdfObject& font,
                      std::optional<float> missing, FontWidthMap& w) {
  KorPdfObject descendant;
  float default_width = 1.0f;
  if (descendant_font(doc, font.dict, descendant)) {
    const std::string& cid_font = descendant.dict;
    default_width =
        saturating_float(resolved_number_after_key(doc, cid_font, "/DW", 1000.0) / 1000.0);
    std::string array;
    if (get_value_text_after_key(doc, cid_font, "/W", array)) parse_cid_widths(doc, array, w);
  } else if (missing && *missing > 0) {
    default_width = *missing;
  }
  w[kDefaultWidthKey] = default_width;
  const auto cids = font_encoding_cids(doc, font.dict);
  if (!cids) return;
  // /W gives widths by CID; the content shows codes, which the CMap turns into CIDs.
  FontWidthMap by_code;
  for (const auto& [key, width] : w) {
    if (key < 0) by_code[key] = width;
  }
  for (const auto& [code, cid] : cids->pairs) {
    const auto it = w.find(static_cast<int>(cid));
    if (it != w.end()) by_code[static_cast<int>(code)] = it->second;
  }
  w = std::move(by_code);
}

void mark_italic(const std::string& base, FontWidthMap& w) {
  const std::string lower = to_lower_copy(base);
  if (lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos) {
    w[kItalicKey] = 1.0f;
  }
}

void simple_widths(KorPdfDocument& doc, const KorPdfObject& font, bool type3,
                   const CodeToUnicodeMap* unicode, std::optional<float> missing,
                   FontWidthMap& w) {
  const std::string& d = font.dict;
  long first = resolved_long_after_key(doc, d, "/FirstChar");
  long last = resolved_long_after_key(doc, d, "/LastChar");
  const long given_first = first, given_last = last;
  std::string widths_text;
  const bool has_widths = get_value_text_after_key(doc, d, "/Widths", widths_text);
  // The numbers of /Widths for codes lo..hi, in order.
  auto widths_for = [&](long lo, long hi) {
    if (!has_widths || lo > hi) return std::vector<double>{};
    return read_array_numbers(doc, widths_text, static_cast<size_t>(hi - lo) + 1);
  };
  if (type3) {
    const float scale = type3_width_scale(doc, d);
    if (last > 255 || first > last || first < 0) {
      // The first width then belongs to code 0 alone.
      first = last = 0;
    }
    long code = first;
    for (const double value : widths_for(first, last)) {
      w[static_cast<int>(code++)] = scale_type3_width(saturating_float(value), scale);
    }
    w.try_emplace(kDefaultWidthKey, 0.0f);
    return;
  }

  const std::string base = strip_font_subset_prefix(resolved_name_after_key(doc, d, "/BaseFont"));
  mark_italic(base, w);
  // With /Widths the renderer places every code by it: an entry as given (0 and below too),
  // any other code, also past the end of a short array or of a font whose codes all lie
  // above the one-byte range, by /MissingWidth.
  if (has_widths && ((first >= 0 && first <= last) || first > 255)) {
    long code = first;
    for (const double value : widths_for(first, std::min(last, 255L))) {
      w[static_cast<int>(code++)] = saturating_float(value / 1000.0);
    }
    w[kDefaultWidthKey] = missing.value_or(0.0f);
    return;
  }

  if (missing && *missing > 0) w[kDefaultWidthKey] = *missing;
  compute_widths_from_font_program(doc, font, unicode, w);
  long lo = std::max(given_first, 0L), hi = given_last;
  if (hi < lo || hi > 255) {
    if (given_first > 255) return;
    hi = 255;
  }
  for (long code = lo; code <= hi; ++code) {
    w.try_emplace(static_cast<int>(code),
                  standard_font_glyph_width(base.data(), base.size(),
                                            static_cast<unsigned int>(code)));
  }
}

}  // namespace

FontWidthMap build_font_width_map(KorPdfDocument& doc, int font_obj_id,
                                  const CodeToUnicodeMap* unicode) {
  const KorPdfObject font = doc.read_obj(font_obj_id);
  const std::string subtype = find_name_after_key(font.dict, "/Subtype");
  const bool type0 = subtype == "Type0";
  const bool type3 = is_type3_font_subtype(subtype);
  const std::optional<float> missing = missing_width(doc, font.dict, type0);
  FontWidthMap w;
  if (type0) {
    composite_widths(doc, font, missing, w);
  } else {
    simple_widths(doc, font, type3, unicode, missing, w);
  }
  return w;
}

PageFontWidthMaps KorPdfDocument::get_page_font_width_map(int page_index) {
  return remembered(&PageSetupMemo::widths, *this, page_index, [&] {
    const PageFontUnicodeMaps unicode = get_page_font_unicode_map(page_index);
    return page_font_values(*this, derived_value_caches(*this).font_width_cache,
                            page_resource_refs(*this, page_index, "/Font"),
                            [&](const std::string& name, int font_id) {
                              const auto u = unicode.find(name);
                              const CodeToUnicodeMap* map =
                                  u == unicode.end() ? nullptr : u->second.get();
                              return std::make_shared<const FontWidthMap>(
                                  build_font_width_map(*this, font_id, map));
                            });
  });
}

}  // namespace KorExtract
