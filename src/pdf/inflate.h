// The DEFLATE decoder (RFC 1951, with or without the RFC 1950 wrapper) used for FlateDecode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One decode into dest, whose capacity *dest_len gives: 0 and the byte count in *dest_len; -3
// for bad or short data; -5 when the output passes the capacity or a copy reaches before its
// start; -10000 for a null argument. *dest_len is left alone on failure.
extern "C" int mz_uncompress(unsigned char* dest, unsigned long* dest_len,
                             const unsigned char* source, unsigned long source_len);

namespace KorExtract {

class KorInflate {
 public:
  // Decoded bytes; a copy of data when nothing decodes; empty for empty data. The output never
  // exceeds max_output bytes: a stream that needs more counts as one that does not decode.
  static std::vector<uint8_t> decompress(const std::vector<uint8_t>& data,
                                         size_t max_output = SIZE_MAX);
};

// Decodes input from byte skip on, enlarging the output as needed up to max_output; empty on
// failure.
std::vector<uint8_t> inflate_with_retry(const std::vector<uint8_t>& input, size_t skip,
                                        size_t max_output = SIZE_MAX);

// The largest output inflate_with_retry accepts for an input of input_size bytes.
size_t inflate_output_limit(size_t input_size);

}  // namespace KorExtract
