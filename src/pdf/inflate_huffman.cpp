#include "pdf/inflate_huffman.h"

namespace KorExtract {

bool inflate_build_table(uint16_t* counts, uint16_t* symbols, const uint8_t* lengths, int n) {
  for (int len = 0; len <= kInflateMaxCodeLength; ++len) counts[len] = 0;
  for (int i = 0; i < n; ++i) {
    if (lengths[i] > kInflateMaxCodeLength) return false;
    ++counts[lengths[i]];
  }
  uint16_t offsets[kInflateMaxCodeLength + 1];
  offsets[1] = 0;
  for (int len = 1; len < kInflateMaxCodeLength; ++len) {
    offsets[len + 1] = static_cast<uint16_t>(offsets[len] + counts[len]);
  }
  for (int i = 0; i < n; ++i) {
    if (lengths[i] != 0) symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
  }
  return true;
}

static bool next_bit(InflateBitState& s, int& bit) {
  if (s.bit_count == 0) {
    if (s.pos >= s.input_len) return false;
    s.bit_buffer |= static_cast<uint32_t>(s.input[s.pos++]) << s.bit_count;
    s.bit_count += 8;
  }
  bit = static_cast<int>(s.bit_buffer & 1u);
  s.bit_buffer >>= 1;
  --s.bit_count;
  return true;
}

bool inflate_decode_symbol(InflateBitState& state, const InflateHuffmanTable& table,
                           int& symbol) {
  // code - first never goes negative: a code that did not match at one length is at least
  // the first code of the next, so the index stays inside the symbols of that length.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kInflateMaxCodeLength; ++len) {
    int bit;
    if (!next_bit(state, bit)) return false;
    code |= bit;
    int count = table.counts[len];
    if (code - count < first) {
      symbol = table.symbols[index + (code - first)];
      return true;
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return false;
}

}  // namespace KorExtract
