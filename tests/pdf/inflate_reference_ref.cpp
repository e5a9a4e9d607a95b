/*
 * Implements the reference inflater: a bit reader feeds stored, fixed and dynamic block decoders,
 * which all append to one Decoder's fixed-capacity output. run performs a single decode, skipping
 * a two-byte header when its shape matches. retry repeats run with a fresh zero-filled buffer,
 * doubling the capacity after each -5. mz_uncompress, inflate_with_retry and decompress wrap these
 * with different result rules, and last_capacity recomputes retry's schedule. Result codes: -3 for
 * damaged or short data, -5 for a full buffer, -6 for a match that reaches before the output's
 * start.
 */
#include "pdf/inflate_reference.h"

namespace korvane_test {
namespace inflate_reference {
namespace {

// in keeps the bit position across blocks; written counts the bytes in out and never exceeds
// capacity.
struct Decoder {
  BitState in;
  unsigned char* out;
  size_t capacity;
  size_t written;
};

// Indexed by length symbol minus 257. For example, symbol 266 is index 9: base 13 with 1 extra
// bit, giving 13 or 14.
const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                           33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header sends the code-length code's 19 lengths.
const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// need <= 16 bits.
bool bits(BitState& s, int need, int& value) {
  // Bytes enter least significant bit first. Before the last load bit_count < need, so fewer than
  // 8 bits remain afterwards. need 0 yields 0 and reads nothing.
  while (s.bit_count < need) {
    if (s.pos >= s.input_len) return false;
    s.bit_buffer |= static_cast<uint32_t>(s.input[s.pos++]) << s.bit_count;
    s.bit_count += 8;
  }
  value = static_cast<int>(s.bit_buffer & ((1u << need) - 1));
  s.bit_buffer >>= need;
  s.bit_count -= need;
  return true;
}

int stored(Decoder& d) {
  // Buffered bits are always fewer than 8, so clearing them skips to the next byte boundary.
  d.in.bit_buffer = 0;
  d.in.bit_count = 0;
  int len, nlen;
  if (!bits(d.in, 16, len)) return -3;
  if (!bits(d.in, 16, nlen)) return -3;
  // NLEN must be LEN's ones' complement.
  if ((len ^ nlen) != 0xFFFF) return -3;
  for (int i = 0; i < len; ++i) {
    if (d.in.pos >= d.in.input_len) return -3;
    unsigned char byte = d.in.input[d.in.pos++];
    // The byte is read before the capacity test, so running out of input reports -3 ahead of -5.
    if (d.written >= d.capacity) return -5;
    d.out[d.written++] = byte;
  }
  return 0;
}

// Returns 0 at end-of-block symbol 256, otherwise -3, -5 or -6.
int codes(Decoder& d, const Huffman& lencode, const Huffman& distcode) {
  for (;;) {
    int symbol;
    if (!decode_symbol(d.in, lencode, symbol)) return -3;
    if (symbol < 256) {
      if (d.written >= d.capacity) return -5;
      d.out[d.written++] = static_cast<unsigned char>(symbol);
    } else if (symbol == 256) {
      return 0;
    } else {
      symbol -= 257;
      // Length symbols 286 and 287 exist in the fixed code but are rejected here.
      if (symbol >= 29) return -3;
      int extra;
      if (!bits(d.in, kLengthExtra[symbol], extra)) return -3;
      size_t len = static_cast<size_t>(kLengthBase[symbol] + extra);
      if (!decode_symbol(d.in, distcode, symbol)) return -3;
      if (symbol > 29) return -3;
      if (!bits(d.in, kDistExtra[symbol], extra)) return -3;
      size_t dist = static_cast<size_t>(kDistBase[symbol] + extra);
      if (dist > d.written) return -6;  // reported as -5 by mz_uncompress
      // A match must fit whole or nothing is copied, so output stops after the last symbol that
      // fits.
      if (d.written + len > d.capacity) return -5;
      // The copy goes byte by byte so overlaps repeat. For example, distance 1 with length 258
      // repeats the last byte 258 times.
      for (size_t i = 0; i < len; ++i) {
        d.out[d.written] = d.out[d.written - dist];
        ++d.written;
      }
    }
  }
}

int fixed(Decoder& d) {
  uint8_t lengths[288];
  for (int i = 0; i < 144; ++i) lengths[i] = 8;
  for (int i = 144; i < 256; ++i) lengths[i] = 9;
  for (int i = 256; i < 280; ++i) lengths[i] = 7;
  for (int i = 280; i < 288; ++i) lengths[i] = 8;
  Huffman lencode, distcode;
  build_table(lencode.counts, lencode.symbols, lengths, 288);
  // The first 32 entries are reused as the distance lengths, so codes for distance symbols 30 and
  // 31 exist and are rejected in codes.
  for (int i = 0; i < 32; ++i) lengths[i] = 5;
  build_table(distcode.counts, distcode.symbols, lengths, 32);
  return codes(d, lencode, distcode);
}

int dynamic(Decoder& d) {
  int hlit, hdist, hclen;
  if (!bits(d.in, 5, hlit)) return -3;
  if (!bits(d.in, 5, hdist)) return -3;
  if (!bits(d.in, 4, hclen)) return -3;
  // For example, HLIT 29 gives 286 literal/length codes. Counts of 287 and 288 fail the next
  // check.
  int nlen = hlit + 257, ndist = hdist + 1, ncode = hclen + 4;
  if (nlen > 286 || ndist > 30) return -3;
  uint8_t lengths[320] = {};
  for (int i = 0; i < ncode; ++i) {
    int v;
    if (!bits(d.in, 3, v)) return -3;
    lengths[kOrder[i]] = static_cast<uint8_t>(v);
  }
  Huffman lencode, distcode;
  // The code-length code is built in lencode's storage. Unsent entries stay 0 from the
  // initializer.
  build_table(lencode.counts, lencode.symbols, lengths, 19);
  int index = 0;
  while (index < nlen + ndist) {
    int symbol;
    if (!decode_symbol(d.in, lencode, symbol)) return -3;
    if (symbol < 16) {
      lengths[index++] = static_cast<uint8_t>(symbol);
    } else {
      int len = 0, repeat;
      if (symbol == 16) {
        // Symbol 16 repeats the previous length, so it cannot come first.
        if (index == 0) return -3;
        len = lengths[index - 1];
        if (!bits(d.in, 2, repeat)) return -3;
        repeat += 3;
      } else if (symbol == 17) {
        if (!bits(d.in, 3, repeat)) return -3;
        repeat += 3;
      } else {
        if (!bits(d.in, 7, repeat)) return -3;
        repeat += 11;
      }
      // A run may cross from literal/length into distance lengths but may not pass their total.
      if (index + repeat > nlen + ndist) return -3;
      while (repeat--) lengths[index++] = static_cast<uint8_t>(len);
    }
  }
  build_table(lencode.counts, lencode.symbols, lengths, nlen);
  build_table(distcode.counts, distcode.symbols, lengths + nlen, ndist);
  return codes(d, lencode, distcode);
}

// Requires compression method 8 and the big-endian pair divisible by 31. For example, 0x78 0x9C is
// 30876 = 31 × 996.
bool header_shape(const unsigned char* p) {
  return (p[0] & 0x0F) == 8 && (p[0] * 256 + p[1]) % 31 == 0;
}

}  // namespace

// Sorts symbols by code length, then by value. Zero-length symbols are counted in counts[0] but
// left out of symbols. For example, lengths {2,1,3,3} give counts 1, 1 and 2 for lengths 1 to 3,
// and symbols {1,0,2,3}. Fails only on a length above 15, so incomplete and over-subscribed codes
// are built as given.
bool build_table(uint16_t* counts, uint16_t* symbols, const uint8_t* lengths, int n) {
  for (int len = 0; len < 16; ++len) counts[len] = 0;
  for (int i = 0; i < n; ++i) {
    if (lengths[i] > 15) return false;
    counts[lengths[i]]++;
  }
  int offs[16];
  offs[1] = 0;
  for (int len = 1; len < 15; ++len) offs[len + 1] = offs[len] + counts[len];
  for (int i = 0; i < n; ++i) {
    if (lengths[i] != 0) symbols[offs[lengths[i]]++] = static_cast<uint16_t>(i);
  }
  return true;
}

// Reads one bit per length, most significant first. first is the first canonical code of the
// current length and index is where that length's symbols start. With the table above, bits 1,0
// give code 2 at length 2, so the result is symbols[1] = 0.
bool decode_symbol(BitState& state, const Huffman& table, int& symbol) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= 15; ++len) {
    int bit;
    if (!bits(state, 1, bit)) return false;
    code |= bit;
    int count = table.counts[len];
    if (code - count < first) {
      symbol = table.symbols[index + (code - first)];
      return true;
    }
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return false;
}

namespace {

// One decode; -6 for a match that reaches before the output's start. written receives the
// bytes written, also on failure.
int run(unsigned char* dest, size_t capacity, const unsigned char* source, size_t source_len,
        size_t& written) {
  Decoder d{};
  d.in.input = source;
  d.in.input_len = source_len;
  d.out = dest;
  d.capacity = capacity;
  written = 0;
  // Only a header-shaped start is skipped; one with the preset-dictionary bit 0x20 fails. Anything
  // else decodes as raw data from byte 0.
  if (source_len >= 2 && header_shape(source)) {
    if (source[1] & 0x20) return -3;
    d.in.pos = 2;
  }
  for (;;) {
    int last, type;
    int r = 0;
    if (!bits(d.in, 1, last) || !bits(d.in, 2, type)) {
      r = -3;
    } else if (type == 0) {
      r = stored(d);
    } else if (type == 1) {
      r = fixed(d);
    } else if (type == 2) {
      r = dynamic(d);
    } else {
      r = -3;
    }
    // Set before the result test, so callers get the partial output too.
    written = d.written;
    if (r != 0) return r;
    if (last) return 0;
  }
}

// The retry loop; result receives the last attempt's code.
std::vector<uint8_t> retry(const std::vector<uint8_t>& input, size_t skip, int& result) {
  result = -3;
  if (skip >= input.size()) return {};
  // Starts at 4 times the whole input, at least 1024.
  size_t capacity = input.size() * 4;
  if (capacity < 1024) capacity = 1024;
  for (int attempt = 1; attempt <= 9; ++attempt) {
    std::vector<uint8_t> buffer(capacity, 0);
    size_t n = 0;
    result = run(buffer.data(), capacity, input.data() + skip, input.size() - skip, n);
    // Only -5 retries, while capacity is at most 128 MiB and attempts remain. Other failures
    // return the bytes decoded so far.
    if (result == -5 && capacity <= 134217728 && attempt < 9) {
      capacity *= 2;
      continue;
    }
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return {};
}

}  // namespace

int mz_uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                  unsigned long source_len) {
  if (dest == nullptr || dest_len == nullptr || source == nullptr) return -10000;
  size_t written = 0;
  const int r = run(dest, *dest_len, source, source_len, written);
  // dest_len is left unchanged on failure.
  if (r == 0) *dest_len = written;
  return r == -6 ? -5 : r;
}

std::vector<uint8_t> inflate_with_retry(const std::vector<uint8_t>& input, size_t skip) {
  int result = 0;
  std::vector<uint8_t> out = retry(input, skip, result);
  return result == 0 ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> decompress(const std::vector<uint8_t>& data) {
  if (data.empty()) return {};
  // A stream read to its end wins; else the part the first attempt decoded (up to the point
  // where the data ends, goes wrong or passes the last capacity), else the second's.
  std::vector<uint8_t> first;
  // The header reading is tried first. A complete decode there wins over the raw reading.
  if (data.size() >= 2 && header_shape(data.data()) && !(data[1] & 0x20)) {
    int result = 0;
    first = retry(data, 2, result);
    if (result == 0) return first;
  }
  int result = 0;
  std::vector<uint8_t> out = retry(data, 0, result);
  if (result == 0 || first.empty()) return out;
  return first;
}

size_t last_capacity(size_t input_size) {
  size_t capacity = input_size * 4;
  if (capacity < 1024) capacity = 1024;
  // Mirrors retry's doubling. For example, input 100 gives 1024 doubled eight times, 262144.
  for (int attempt = 1; attempt < 9 && capacity <= 134217728; ++attempt) capacity *= 2;
  return capacity;
}

}  // namespace inflate_reference
}  // namespace korvane_test
