// LZWDecode: variable-width codes (9 to 12 bits) into a 4096-entry string table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorExtract {

// Decoded bytes; early_change (0 or 1) moves each width increase one code earlier. Empty for an
// invalid code and when the output would pass max_output bytes.
std::vector<uint8_t> lzw_decode(const std::vector<uint8_t>& data, int early_change,
                                size_t max_output);

}  // namespace KorExtract
