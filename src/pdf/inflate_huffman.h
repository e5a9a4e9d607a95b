// Canonical Huffman tables of DEFLATE and the bit-at-a-time symbol decoder over them.
// The inflater's fast lookup tables are derived from the counts and symbol lists built here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KorExtract {

inline constexpr int kInflateMaxCodeLength = 15;
inline constexpr int kInflateMaxLitLenSymbols = 288;
inline constexpr int kInflateMaxDistSymbols = 32;
inline constexpr int kInflateCodeLengthSymbols = 19;

// counts[L]: how many symbols have a code of length L (0..15); symbols: the coded symbols
// ordered by code length and, within a length, by symbol value.
struct InflateHuffmanTable {
  uint16_t counts[kInflateMaxCodeLength + 1];
  uint16_t symbols[kInflateMaxLitLenSymbols];
};

// Reading position over one input: whole bytes enter the 32-bit bit buffer above the bits it
// already holds, least significant bit first.
struct InflateBitState {
  const uint8_t* input = nullptr;
  size_t input_len = 0;
  size_t pos = 0;
  uint32_t bit_buffer = 0;
  int bit_count = 0;
};

// Fills counts and symbols from n code lengths (0 = no code). False when a length exceeds 15.
// symbols must hold n entries.
bool inflate_build_table(uint16_t* counts, uint16_t* symbols, const uint8_t* lengths, int n);
inline bool inflate_build_table(InflateHuffmanTable& table, const uint8_t* lengths, int n) {
  return inflate_build_table(table.counts, table.symbols, lengths, n);
}

// Decodes one symbol, reading one bit at a time. False when no code matches within 15 bits
// or the input ends first. Incomplete and over-subscribed tables are decoded as they are.
bool inflate_decode_symbol(InflateBitState& state, const InflateHuffmanTable& table,
                           int& symbol);

}  // namespace KorExtract
