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

// What a FlateDecode stream gives. A stream cut short or damaged gives the bytes decoded before
// the point where its data ends or goes wrong, as zlib does; one that fails at its first byte
// gives none. Output that would pass the limit ends before the symbol that would pass it.
struct InflateResult {
  std::vector<uint8_t> bytes;
  bool complete = false;    // the final block was read to its end
  bool over_limit = false;  // decoding stopped at the limit
};

class KorInflate {
 public:
  // The decoded bytes and how the data ended. The output never exceeds max_output bytes, nor
  // the limit that inflate_output_limit sets for the data's size.
  static InflateResult inflate(const std::vector<uint8_t>& data, size_t max_output = SIZE_MAX);
  // inflate's bytes alone: empty when nothing decodes.
  static std::vector<uint8_t> decompress(const std::vector<uint8_t>& data,
                                         size_t max_output = SIZE_MAX);
};

// Where the FlateDecode data at the start of [data, data + size) ends: past its final block
// and, when it has the zlib wrapper, the four bytes of its checksum; or, where the data goes
// wrong or its output would pass max_output, at the byte it stopped in.
size_t flate_data_end(const uint8_t* data, size_t size, size_t max_output);

// Decodes input from byte skip on, enlarging the output as needed up to max_output; empty on
// failure.
std::vector<uint8_t> inflate_with_retry(const std::vector<uint8_t>& input, size_t skip,
                                        size_t max_output = SIZE_MAX);

// The largest output inflate_with_retry accepts for an input of input_size bytes.
size_t inflate_output_limit(size_t input_size);

}  // namespace KorExtract
