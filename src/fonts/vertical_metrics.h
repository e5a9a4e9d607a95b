// Ascent, descent, /Flags, weight and style markers of one font object. The per-page getter is
// a member of KorPdfDocument; the extent steps are shared with the form font builder.
#pragma once

#include <cstdint>
#include <string>

#include "fonts/font_vertical_metrics.h"
#include "fonts/resource_maps.h"
#include "pdf/document.h"

namespace KorExtract {

// The font's own values; matrix is its entry of the page's font matrix map, or null.
KorFontVerticalMetrics build_font_vertical_metrics(KorPdfDocument& doc, int font_obj_id,
                                                   const FontMatrix* matrix);

// /Ascent and /Descent of a descriptor, each taken when finite and not near 0; true when
// either was taken.
bool apply_descriptor_extent(const std::string& descriptor, KorFontVerticalMetrics& vm);

// A Type3 font's /FontBBox mapped to text space by its matrix m, or, when that box has no
// height there, the box its glyph procedures give; a box taller than kType3TrustedExtentEm is
// cut to what the procedures draw. Sets the glyph span of a turned matrix; false when the
// /FontBBox cannot be read.
bool apply_type3_bbox_extent(KorPdfDocument& doc, const std::string& font_dict,
                             const FontMatrix& m, KorFontVerticalMetrics& vm);

// Non-finite or near-zero values become 0.8 / -0.2; the rest is held within bound em.
void clamp_vertical_extent(KorFontVerticalMetrics& vm, float bound = 3.0f);

// A descriptor number cut to int32, saturating at its range; NaN gives 0.
int32_t saturating_int32(double v);

}  // namespace KorExtract
