// A plain, slow inflater written step by step from the decoder's contract: one bit at a time,
// a retry loop that decodes from the start with a doubled zero-filled buffer. The fast
// inflater must give exactly its results; tests and the differential fuzzer compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane_test {
namespace inflate_reference {

struct BitState {
  const uint8_t* input = nullptr;
  size_t input_len = 0;
  size_t pos = 0;
  uint32_t bit_buffer = 0;
  int bit_count = 0;
};

struct Huffman {
  uint16_t counts[16];
  uint16_t symbols[288];
};

bool build_table(uint16_t* counts, uint16_t* symbols, const uint8_t* lengths, int n);
bool decode_symbol(BitState& state, const Huffman& table, int& symbol);

int mz_uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                  unsigned long source_len);
std::vector<uint8_t> inflate_with_retry(const std::vector<uint8_t>& input, size_t skip);
// The decoded bytes: a stream cut short, damaged or passing the last capacity gives the bytes
// decoded before that point.
std::vector<uint8_t> decompress(const std::vector<uint8_t>& data);

// The capacity of the retry loop's last possible attempt for an input of this size.
size_t last_capacity(size_t input_size);

}  // namespace inflate_reference
}  // namespace korvane_test
