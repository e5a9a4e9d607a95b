// ASCII85Decode: groups of five base-85 digits to four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorExtract {

// Decoded bytes; empty for damaged data (a "z" inside a group, a single digit left at the end)
// and when the output would pass max_output bytes.
std::vector<uint8_t> ascii85_decode(const std::vector<uint8_t>& data, size_t max_output);

}  // namespace KorExtract
