// RunLengthDecode: literal runs and repeated bytes led by a length byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorExtract {

// Decoded bytes; empty when a run is cut short or the output would pass max_output bytes.
std::vector<uint8_t> run_length_decode(const std::vector<uint8_t>& data, size_t max_output);

}  // namespace KorExtract
