// ASCIIHexDecode: pairs of hexadecimal digits to bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorExtract {

// Decoded bytes; empty when the output would pass max_output bytes, or when the data holds a
// byte that is neither a hexadecimal digit nor white space before its ">": such data does not
// decode, as the renderer finds, which stops at that byte and draws nothing of it.
std::vector<uint8_t> ascii_hex_decode(const std::vector<uint8_t>& data, size_t max_output);

}  // namespace KorExtract
