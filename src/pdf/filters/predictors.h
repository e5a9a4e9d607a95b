// Undoing the TIFF (2) and PNG (10 to 15) predictors after FlateDecode and LZWDecode.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/stream_decoder.h"

namespace KorExtract {

// The data with the predictor of parms undone. Empty when the data does not hold whole rows,
// the row size is out of range, or a PNG row has an unknown filter type. Predictors 1 and
// below and those without a meaning (3 to 9, 16 and above) leave the data as it is.
// cut_short: the data is what a damaged stream held up to where it ends, so its last row may
// be incomplete; that row is dropped and the whole rows before it are kept.
std::vector<uint8_t> undo_predictor(std::vector<uint8_t> data, const DecodeParms& parms,
                                    bool cut_short = false);

}  // namespace KorExtract
