#include "fonts/vertical_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fonts/derived_value_caches.h"
#include "fonts/display_matrix.h"
#include "fonts/font_limits.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_face.h"
#include "fonts/font_subset_prefix.h"
#include "fonts/freetype_library.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_frame.h"
#include "fonts/standard_font_metrics.h"
#include "fonts/type3_fonts.h"
#include "fonts/type3_glyph_boxes.h"
#include "fonts/vertical_writing.h"
#include "pdf/dict_text.h"
#include "pdf/number_readers.h"
#include "pdf/ref_values.h"

#include FT_OUTLINE_H

namespace KorExtract {
namespace {

constexpr uint32_t kFixedPitchFlag = 1;
constexpr uint32_t kItalicFlag = 0x40;
constexpr uint32_t kForceBoldFlag = 0x40000;

bool contains_any(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (s.find(w) != std::string::npos) return true;
  }
  return false;
}

void set_style_markers(KorFontVerticalMetrics& vm) {
  const std::string n = to_lower_copy(vm.font_name);
  const uint32_t flags = static_cast<uint32_t>(vm.flags);
  vm.is_bold = (flags & kForceBoldFlag) != 0 || vm.weight >= 700 ||
               contains_any(n, {"bold", "black", "heavy", "demi", "semibold", "extrabold"});
  vm.is_italic = (flags & kItalicFlag) != 0 || contains_any(n, {"italic", "oblique"});
  vm.is_serif = !contains_any(n, {"sans", "arial", "helvetica", "calibri", "tahoma", "verdana",
                                  "futura", "optima", "segoe", "gill"});
  vm.is_monospace = (flags & kFixedPitchFlag) != 0 ||
                    contains_any(n, {"courier", "mono", "consolas", "lucida console"});
}

// The face's ascender and descender, widened by the outline extent of every glyph: a font
// whose descriptor says nothing is measured by what it draws. A substitute is not what it
// draws: the font keeps its family's extent, wherever the process runs. (A standard font's
// built-in program would give Helvetica 1.075 over -0.299 em, boxes that overlap the next
// line at the usual leading.)
void apply_outline_extent(KorPdfDocument& doc, const KorPdfObject& font,
                          KorFontVerticalMetrics& vm) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return;
  std::string descriptor;
  get_cid_font_descriptor_text(doc, font, descriptor);
  const std::string base = strip_font_subset_prefix(find_name_after_key(font.dict, "/BaseFont"));
  FontProgramFace program(doc, library, descriptor, base);
  FT_Face face = program.face;
  if (face == nullptr || program.is_substitute()) return;
  const double upem = face->units_per_EM != 0 ? face->units_per_EM : 1000;
  float top = -std::numeric_limits<float>::infinity();
  float bottom = std::numeric_limits<float>::infinity();
  bool loaded = false;
  for (FT_Long gid = 0; gid < face->num_glyphs; ++gid) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(gid),
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                          FT_LOAD_IGNORE_TRANSFORM) != 0) {
      continue;
    }
    const FT_GlyphSlot slot = face->glyph;
    double hi = 0, lo = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      hi = static_cast<double>(box.yMax);
      lo = static_cast<double>(box.yMin);
    } else {
      hi = static_cast<double>(slot->metrics.horiBearingY);
      lo = hi - static_cast<double>(slot->metrics.height);
    }
    top = std::max(top, static_cast<float>(hi / upem));
    bottom = std::min(bottom, static_cast<float>(lo / upem));
    loaded = true;
  }
  vm.ascent = face->ascender != 0 ? static_cast<float>(std::fabs(face->ascender / upem)) : 0.8f;
  vm.descent =
      face->descender != 0 ? static_cast<float>(-std::fabs(face->descender / upem)) : -0.2f;
  if (loaded) {
    vm.ascent = std::max(vm.ascent, top);
    vm.descent = std::min(vm.descent, bottom);
  }
}

}  // namespace

int32_t saturating_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool apply_descriptor_extent(const std::string& descriptor, KorFontVerticalMetrics& vm) {
  bool found = false;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double a = find_number_after_key(descriptor, "/Ascent", nan);
  if (std::isfinite(a) && std::fabs(a) > 0.001) {
    vm.ascent = saturating_float(std::fabs(a) / 1000.0);
    found = true;
  }
  const double d = find_number_after_key(descriptor, "/Descent", nan);
  if (std::isfinite(d) && std::fabs(d) > 0.001) {
    const float descent = saturating_float(d / 1000.0);
    vm.descent = descent > 0 ? -descent : descent;
    found = true;
  }
  return found;
}

bool apply_type3_bbox_extent(KorPdfDocument& doc, const std::string& font_dict,
                             const FontMatrix& m, KorFontVerticalMetrics& vm) {
  std::string text;
  Rect box;
  if (!get_array_text_after_key(doc, font_dict, "/FontBBox", text) || !parse_box_array(text, box)) {
    return false;
  }
  const DisplayMatrix to_text{m[0], m[1], m[2], m[3], m[4], m[5]};
  Rect extent = transform_rect(box, to_text);
  // A box without height in text space (written [0 0 1 -1] or all zeros) says nothing about
  // the glyphs, and one taller than any sane font may be hostile: what the procedures declare
  // or draw decides, within the box when the box says anything.
  // Height is signed here: a box written upside down in text space is one without height.
  const bool flat = !(m[1] * (box.x1 - box.x0) + m[3] * (box.y1 - box.y0) > 0);
  const bool tall = extent.y1 - extent.y0 > kType3TrustedExtentEm;
  Rect drawn;
  if ((flat || tall) && type3_glyphs_box(doc, font_dict, drawn)) {
    const Rect ink = transform_rect(drawn, to_text);
    if (flat) {
      extent = ink;
    } else {
      extent = Rect{std::max(extent.x0, ink.x0), std::max(extent.y0, ink.y0),
                    std::min(extent.x1, ink.x1), std::min(extent.y1, ink.y1)};
    }
  } else if (tall) {
    // Nothing drawn to measure such a box by: the bound of other fonts.
    const float t = kType3TrustedExtentEm;
    extent = Rect{std::clamp(extent.x0, -t, t), std::clamp(extent.y0, -t, t),
                  std::clamp(extent.x1, -t, t), std::clamp(extent.y1, -t, t)};
  }
  vm.ascent = extent.y1;
  vm.descent = extent.y0;
  if (m[1] != 0 || m[2] != 0) {
    vm.turned_glyphs = true;
    vm.glyph_x0 = std::clamp(extent.x0, -kMaxType3ExtentEm, kMaxType3ExtentEm);
    vm.glyph_x1 = std::clamp(extent.x1, -kMaxType3ExtentEm, kMaxType3ExtentEm);
    // NaN fails both comparisons and takes the advance back.
    if (!(vm.glyph_x0 < vm.glyph_x1)) vm.turned_glyphs = false;
  }
  return true;
}

void clamp_vertical_extent(KorFontVerticalMetrics& vm, float bound) {
  if (!(std::isfinite(vm.ascent) && vm.ascent > 0.01f)) vm.ascent = 0.8f;
  else if (vm.ascent > bound) vm.ascent = bound;
  if (!(std::isfinite(vm.descent) && vm.descent < -0.01f)) vm.descent = -0.2f;
  else if (vm.descent < -bound) vm.descent = -bound;
}

KorFontVerticalMetrics build_font_vertical_metrics(KorPdfDocument& doc, int font_obj_id,
                                                   const FontMatrix* matrix) {
  const KorPdfObject font = doc.read_obj(font_obj_id);
  const std::string base = strip_font_subset_prefix(find_name_after_key(font.dict, "/BaseFont"));
  bool type3 = is_type3_font_subtype(find_name_after_key(font.dict, "/Subtype"));
  KorFontVerticalMetrics vm = standard_font_vertical_metrics(base.data(), base.size());
  vm.font_name = base;
  bool found = false;
  std::string descriptor;
  if (get_cid_font_descriptor_text(doc, font, descriptor) && !descriptor.empty()) {
    found = apply_descriptor_extent(descriptor, vm);
    // A descriptor that gives the extent outranks a Type3 font's box.
    if (found) type3 = false;
    vm.flags = saturating_int32(find_number_after_key(descriptor, "/Flags", 0));
    vm.weight = saturating_float(find_number_after_key(descriptor, "/FontWeight", 400));
  }
  // A Type3 box is where the procedures draw, which a small font with a large matrix puts
  // well past 3 em; it was already cut to what they draw.
  float bound = 3.0f;
  if (type3) {
    const FontMatrix m = matrix != nullptr ? *matrix : FontMatrix{0.001f, 0, 0, 0.001f, 0, 0};
    if (apply_type3_bbox_extent(doc, font.dict, m, vm)) {
      bound = kMaxType3ExtentEm;
    } else {
      apply_outline_extent(doc, font, vm);
    }
  } else if (!found) {
    apply_outline_extent(doc, font, vm);
  }
  clamp_vertical_extent(vm, bound);
  set_style_markers(vm);
  apply_vertical_writing(doc, font, vm);
  return vm;
}

PageFontVerticalMetricsMap KorPdfDocument::get_page_font_vertical_metrics_map(int page_index) {
  return remembered(&PageSetupMemo::vmetrics, *this, page_index, [&] {
    const PageFontMatrixMap matrices = get_page_font_matrix_map(page_index);
    return page_font_values(
        *this, derived_value_caches(*this).font_vmetrics_cache,
        page_resource_refs(*this, page_index, "/Font"),
        [&](const std::string& name, int font_id) {
          const auto m = matrices.find(name);
          return build_font_vertical_metrics(*this, font_id,
                                             m == matrices.end() ? nullptr : &m->second);
        });
  });
}

}  // namespace KorExtract
