// The /W array of a CIDFont: widths of single CIDs and of CID ranges.
#pragma once

#include <string>

#include "fonts/font_width_map.h"

namespace KorExtract {

class KorPdfDocument;

// Adds the entries of the /W array text to widths (glyph-space thousandths become em). Each
// CID takes the width a renderer finds for it: the entries sorted by their first CID and
// searched by halves, which for ranges apart is the entry that holds it; of overlapping
// ranges it may be another, or none (the CID then takes the default). An entry may be a reference: to a number, which is the
// entry, or to an array, which stands for the array. Only CIDs 0..0xFFFF are stored, and the
// array stores at most kMaxCidWidthStores widths (fonts/font_limits.h).
void parse_cid_widths(KorPdfDocument& doc, const std::string& w_array_text,
                      FontWidthMap& widths);

}  // namespace KorExtract
