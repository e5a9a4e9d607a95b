// ASCIIHexDecode: pairs of hexadecimal digits to bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorExtract {

// Decoded bytes; empty when the output would pass max_output bytes. The data ends at ">", or
// at a byte that is neither a hexadecimal digit nor white space: the renderer's decoder stops
// there, and draws what the bytes before it hold, never what comes after.
std::vector<uint8_t> ascii_hex_decode(const std::vector<uint8_t>& data, size_t max_output);

}  // namespace KorExtract
