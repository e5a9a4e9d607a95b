// Vertical writing of composite fonts: the writing mode of the /Encoding CMap and the vertical
// metrics (/W2, /DW2) of the descendant font.
#pragma once

#include <string>

#include "fonts/font_vertical_metrics.h"
#include "pdf/document.h"

namespace KorExtract {

// Sets vm.wmode from the font's /Encoding (a CMap name ending in "-V", or a CMap stream with
// /WMode 1) and, for vertical writing, the descendant font's /DW2 and /W2. Other fonts keep
// horizontal writing.
void apply_vertical_writing(KorPdfDocument& doc, const KorPdfObject& font,
                            KorFontVerticalMetrics& vm);

// Adds the entries of the /W2 array text: "c [w1y vx vy ...]" for consecutive CIDs and
// "cfirst clast w1y vx vy" for a range, thousandths becoming em. Later entries overwrite
// earlier ones; only CIDs 0..0xFFFF are stored, at most kMaxCidWidthStores of them.
void parse_cid_vertical_metrics(const std::string& w2_array_text, VerticalGlyphMetricsMap& out);

}  // namespace KorExtract
