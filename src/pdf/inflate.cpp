#include "pdf/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "pdf/inflate_huffman.h"
#include "pdf/limits.h"

// The decoder reads 64 bits at a time and decodes through lookup tables, yet every result
// (bytes, result code for a given capacity, the point of failure) is that of a decoder that
// reads one bit at a time: an input-end error is raised only when a bit that is really needed
// is missing, and errors are raised in stream order.

namespace KorExtract {
namespace {

constexpr int kOk = 0;
constexpr int kDataError = -3;
constexpr int kBufError = -5;
// A match that reaches back before the first output byte: reported as kBufError by
// mz_uncompress, but damaged data rather than a lack of room, so more room cannot mend it.
constexpr int kFarError = -6;

constexpr int kLitRootBits = 10;
constexpr int kDistRootBits = 8;
constexpr int kCodeLenRootBits = 7;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                      15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,
                                    17,   25,   33,   49,   65,   97,    129,   193,
                                    257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                    4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// A table entry: code length in bits 0-3 (0: not resolved by the root table), extra-bit
// count in bits 4-7, kind in bits 8-9, value (literal byte, base or symbol) in bits 16-31.
enum EntryKind : uint32_t { kLiteral = 0, kBase = 1, kEndOfBlock = 2, kBadSymbol = 3 };
enum class Alphabet { kLitLen, kDist, kCodeLen };

constexpr uint32_t make_entry(Alphabet alphabet, unsigned symbol, unsigned len) {
  uint32_t kind = kBadSymbol, value = symbol, extra = 0;
  if (alphabet == Alphabet::kCodeLen) {
    kind = kLiteral;
  } else if (alphabet == Alphabet::kLitLen) {
    if (symbol < 256) {
      kind = kLiteral;
    } else if (symbol == 256) {
      kind = kEndOfBlock;
    } else if (symbol <= 285) {
      kind = kBase;
      value = kLengthBase[symbol - 257];
      extra = kLengthExtra[symbol - 257];
    }
  } else if (symbol <= 29) {
    kind = kBase;
    value = kDistBase[symbol];
    extra = kDistExtra[symbol];
  }
  return (value << 16) | (kind << 8) | (extra << 4) | len;
}

struct FastTable {
  uint32_t root[1u << kLitRootBits];
  int root_bits;
  Alphabet alphabet;
  uint16_t counts[kInflateMaxCodeLength + 1];
  uint16_t symbols[kInflateMaxLitLenSymbols];
  // Canonical decoding state on entering each length: first code and index of its symbols.
  int32_t first[kInflateMaxCodeLength + 2];
  int32_t index[kInflateMaxCodeLength + 2];
};

inline unsigned reverse_bits(unsigned v, int len) {
  unsigned r = 0;
  for (int i = 0; i < len; ++i) {
    r = (r << 1) | (v & 1u);
    v >>= 1;
  }
  return r;
}

// Lengths come from 3-bit fields or the 0..15 code-length symbols, so building cannot fail.
void build_fast_table(FastTable& t, const uint8_t* lengths, int n, int root_bits,
                      Alphabet alphabet) {
  t.root_bits = root_bits;
  t.alphabet = alphabet;
  inflate_build_table(t.counts, t.symbols, lengths, n);
  int32_t first = 0, index = 0;
  for (int len = 1; len <= kInflateMaxCodeLength; ++len) {
    t.first[len] = first;
    t.index[len] = index;
    index += t.counts[len];
    first = (first + t.counts[len]) << 1;
  }
  const unsigned size = 1u << root_bits;
  std::fill(t.root, t.root + size, 0u);
  // An L-bit code v is decoded at length L exactly when first[L] <= v < first[L] + count[L];
  // this also holds for over-subscribed and incomplete codes, which are accepted as they are.
  for (int len = 1; len <= root_bits; ++len) {
    for (int c = 0; c < t.counts[len]; ++c) {
      int32_t v = t.first[len] + c;
      if (v >= (1 << len)) break;
      uint32_t e = make_entry(alphabet, t.symbols[t.index[len] + c], static_cast<unsigned>(len));
      for (unsigned j = reverse_bits(static_cast<unsigned>(v), len); j < size; j += 1u << len) {
        t.root[j] = e;
      }
    }
  }
}

struct FixedTables {
  FastTable lit;
  FastTable dist;
  FixedTables() {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, uint8_t{8});
    std::fill(lengths + 144, lengths + 256, uint8_t{9});
    std::fill(lengths + 256, lengths + 280, uint8_t{7});
    std::fill(lengths + 280, lengths + 288, uint8_t{8});
    build_fast_table(lit, lengths, 288, kLitRootBits, Alphabet::kLitLen);
    std::fill(lengths, lengths + 32, uint8_t{5});
    build_fast_table(dist, lengths, 32, kDistRootBits, Alphabet::kDist);
  }
};

// Read-only after construction, so sharing it between threads needs no lock.
const FixedTables& fixed_tables() {
  static const FixedTables tables;
  return tables;
}

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Bits [0, count) of buf are the next input bits; bits above count are either zero or the
// true next bits, so a lookup over them is only trusted up to count.
struct BitReader {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t buf = 0;
  unsigned count = 0;

  inline void refill() {
    if (end - p >= 8) {
      buf |= load_le64(p) << count;
      p += (63 - count) >> 3;
      count |= 56;
    } else {
      while (count <= 56 && p < end) {
        buf |= static_cast<uint64_t>(*p++) << count;
        count += 8;
      }
    }
  }
  inline void consume(unsigned n) {
    buf >>= n;
    count -= n;
  }
  // n <= 32 bits, after a refill.
  inline bool take(unsigned n, uint32_t& v) {
    if (n > count) return false;
    v = static_cast<uint32_t>(buf & ((uint64_t{1} << n) - 1));
    consume(n);
    return true;
  }
};

// Continues a canonical decode past the root table, one bit at a time.
bool decode_long(BitReader& br, const FastTable& t, uint32_t& entry) {
  const int root = t.root_bits;
  if (static_cast<int>(br.count) <= root) return false;
  int32_t code = static_cast<int32_t>(reverse_bits(static_cast<unsigned>(br.buf), root)) << 1;
  uint64_t bits = br.buf >> root;
  for (int len = root + 1; len <= kInflateMaxCodeLength; ++len) {
    if (len > static_cast<int>(br.count)) return false;
    code |= static_cast<int32_t>(bits & 1u);
    bits >>= 1;
    const int32_t count = t.counts[len];
    const int32_t first = t.first[len];
    if (code - count < first) {
      entry = make_entry(t.alphabet, t.symbols[t.index[len] + (code - first)],
                         static_cast<unsigned>(len));
      br.consume(static_cast<unsigned>(len));
      return true;
    }
    code <<= 1;
  }
  return false;
}

inline bool decode(BitReader& br, const FastTable& t, uint32_t& entry) {
  entry = t.root[br.buf & ((1u << t.root_bits) - 1)];
  const unsigned len = entry & 15u;
  if (len != 0 && len <= br.count) {
    br.consume(len);
    return true;
  }
  // A code found in the root table but longer than the bits left cannot be beaten by a
  // shorter one (codes are matched shortest first), so the input has ended.
  if (len != 0) return false;
  return decode_long(br, t, entry);
}

// Where a growable decode writes: one buffer per thread, kept between calls and never
// zero-filled, so that a decode touches only the memory it writes. Only the bytes produced are
// copied out of it.
struct Scratch {
  std::unique_ptr<uint8_t[]> buf;
  size_t size = 0;
};
thread_local Scratch t_scratch;

// A scratch buffer that grew past this is released after the call, so that one large stream
// does not pin its memory for the life of the thread.
constexpr size_t kScratchKeepBytes = size_t(4) << 20;

// The output: pos bytes written into buf[0, alloc); limit is the capacity of the call. A
// growable output enlarges alloc up to limit instead of failing.
struct Output {
  uint8_t* buf;
  size_t pos;
  size_t alloc;
  size_t limit;
  Scratch* scratch;

  // Makes room for n more bytes; false when that would pass the capacity.
  bool reserve(size_t n) {
    if (n > limit - pos) return false;
    if (n <= alloc - pos) return true;
    size_t want = alloc > limit / 2 ? limit : std::max(alloc * 2, size_t{4096});
    want = std::min(std::max(want, pos + n), limit);
    // Default-initialised: the bytes beyond pos are written before they are read.
    std::unique_ptr<uint8_t[]> grown(new uint8_t[want]);
    if (pos != 0) std::memcpy(grown.get(), buf, pos);
    scratch->buf = std::move(grown);
    scratch->size = want;
    buf = scratch->buf.get();
    alloc = want;
    return true;
  }
};

inline void copy_match(uint8_t* d, size_t dist, size_t len, size_t slack) {
  const uint8_t* s = d - dist;
  if (len + 8 > slack) {
    for (size_t i = 0; i < len; ++i) d[i] = s[i];
    return;
  }
  if (dist == 1) {
    std::memset(d, s[0], len);
    return;
  }
  size_t i = 0;
  if (dist < 8) {
    // The output repeats with period dist, so it also repeats with a multiple of dist that
    // is at least 8, which allows whole 8-byte moves once the first bytes are in place.
    const size_t step = dist * ((8 + dist - 1) / dist);
    for (; i < step - dist; ++i) d[i] = s[i];
    s = d - step;
    for (; i < len; i += 8) std::memcpy(d + i, s + i, 8);
    return;
  }
  for (; i < len; i += 8) std::memcpy(d + i, s + i, 8);
}

// Room for a literal or the longest match with copy_match's 8-byte moves.
constexpr size_t kFastRoom = 258 + 8;

// Decodes symbols while at least 16 input bytes and kFastRoom output bytes remain. Each round
// starts with at least 56 bits in hand, more than one literal/length code, its extra bits, a
// distance code and its extra bits need together (48), so no bit can be missing and no check
// for it is made; every other check is the one inflate_codes makes, in the same order.
// Returns 1 when the caller should go on with the checked loop, else a result code.
int inflate_codes_fast(BitReader& br, Output& out, const FastTable& lit, const FastTable& dist) {
  // The state lives in locals while the loop runs: stores of output bytes could otherwise
  // alias the structures' fields and force them to be reloaded after every byte.
  BitReader in = br;
  uint8_t* const buf = out.buf;
  size_t pos = out.pos;
  const size_t alloc = out.alloc;
  const uint32_t lit_mask = (1u << lit.root_bits) - 1;
  const uint32_t dist_mask = (1u << dist.root_bits) - 1;
  int result = 1;
  while (in.end - in.p >= 16 && alloc - pos >= kFastRoom) {
    in.refill();
    uint32_t e = lit.root[in.buf & lit_mask];
    if (e & 15u) {
      in.consume(e & 15u);
    } else if (!decode_long(in, lit, e)) {
      result = kDataError;
      break;
    }
    const uint32_t kind = (e >> 8) & 3u;
    if (kind == kLiteral) {
      buf[pos++] = static_cast<uint8_t>(e >> 16);
      continue;
    }
    if (kind != kBase) {
      result = kind == kEndOfBlock ? kOk : kDataError;
      break;
    }
    unsigned n = (e >> 4) & 15u;
    const size_t length = (e >> 16) + static_cast<uint32_t>(in.buf & ((uint64_t{1} << n) - 1));
    in.consume(n);
    e = dist.root[in.buf & dist_mask];
    if (e & 15u) {
      in.consume(e & 15u);
    } else if (!decode_long(in, dist, e)) {
      result = kDataError;
      break;
    }
    if (((e >> 8) & 3u) != kBase) {
      result = kDataError;
      break;
    }
    n = (e >> 4) & 15u;
    const size_t distance = (e >> 16) + static_cast<uint32_t>(in.buf & ((uint64_t{1} << n) - 1));
    in.consume(n);
    if (distance > pos) {
      result = kFarError;
      break;
    }
    copy_match(buf + pos, distance, length, alloc - pos);
    pos += length;
  }
  br = in;
  out.pos = pos;
  return result;
}

int inflate_codes(BitReader& br, Output& out, const FastTable& lit, const FastTable& dist) {
  for (;;) {
    const int fast = inflate_codes_fast(br, out, lit, dist);
    if (fast != 1) return fast;
    br.refill();
    uint32_t e;
    if (!decode(br, lit, e)) return kDataError;
    uint32_t kind = (e >> 8) & 3u;
    if (kind == kLiteral) {
      if (out.pos >= out.alloc && !out.reserve(1)) return kBufError;
      out.buf[out.pos++] = static_cast<uint8_t>(e >> 16);
      continue;
    }
    if (kind == kEndOfBlock) return kOk;
    if (kind == kBadSymbol) return kDataError;
    uint32_t extra;
    if (!br.take((e >> 4) & 15u, extra)) return kDataError;
    const size_t length = (e >> 16) + extra;
    // A refill here keeps the distance code, which may follow 20 bits of length, in reach.
    br.refill();
    if (!decode(br, dist, e)) return kDataError;
    if (((e >> 8) & 3u) != kBase) return kDataError;
    if (!br.take((e >> 4) & 15u, extra)) return kDataError;
    const size_t distance = (e >> 16) + extra;
    if (distance > out.pos) return kFarError;
    if (length > out.alloc - out.pos && !out.reserve(length)) return kBufError;
    copy_match(out.buf + out.pos, distance, length, out.alloc - out.pos);
    out.pos += length;
  }
}

int inflate_stored(BitReader& br, Output& out) {
  br.consume(br.count & 7u);
  br.refill();
  uint32_t len, nlen;
  if (!br.take(16, len) || !br.take(16, nlen)) return kDataError;
  if ((len ^ nlen) != 0xFFFFu) return kDataError;
  // Hand the whole bytes still held in the bit buffer back to the input.
  br.p -= br.count >> 3;
  br.buf = 0;
  br.count = 0;
  const size_t avail_in = static_cast<size_t>(br.end - br.p);
  const size_t room = out.limit - out.pos;
  if (len > avail_in || len > room) {
    // Byte by byte, each byte is read before it is written: the earlier shortage wins, and
    // the input's when both fall on the same byte.
    const size_t in_short = len > avail_in ? avail_in : std::numeric_limits<size_t>::max();
    const size_t out_short = len > room ? room : std::numeric_limits<size_t>::max();
    // The bytes before the shortage are decoded output, as those of the blocks before.
    const size_t n = std::min(in_short, out_short);
    if (n != 0) {
      out.reserve(n);
      std::memcpy(out.buf + out.pos, br.p, n);
      out.pos += n;
      br.p += n;
    }
    return in_short <= out_short ? kDataError : kBufError;
  }
  if (len != 0) {
    out.reserve(len);
    std::memcpy(out.buf + out.pos, br.p, len);
    out.pos += len;
    br.p += len;
  }
  return kOk;
}

int inflate_dynamic(BitReader& br, Output& out, FastTable& lit, FastTable& dist) {
  br.refill();
  uint32_t hlit, hdist, hclen;
  if (!br.take(5, hlit) || !br.take(5, hdist) || !br.take(4, hclen)) return kDataError;
  const int nlen = static_cast<int>(hlit) + 257;
  const int ndist = static_cast<int>(hdist) + 1;
  if (nlen > 286 || ndist > 30) return kDataError;
  uint8_t cl_lengths[kInflateCodeLengthSymbols] = {};
  for (uint32_t i = 0; i < hclen + 4; ++i) {
    br.refill();
    uint32_t v;
    if (!br.take(3, v)) return kDataError;
    cl_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
  }
  // The code-length table reuses the distance table's storage: it is needed only until the
  // distance table is built.
  FastTable& cl = dist;
  build_fast_table(cl, cl_lengths, kInflateCodeLengthSymbols, kCodeLenRootBits,
                   Alphabet::kCodeLen);
  uint8_t lengths[286 + 30];
  const int total = nlen + ndist;
  int i = 0;
  while (i < total) {
    br.refill();
    uint32_t e;
    if (!decode(br, cl, e)) return kDataError;
    const uint32_t sym = e >> 16;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t fill = 0;
    uint32_t repeat;
    if (sym == 16) {
      if (i == 0) return kDataError;
      fill = lengths[i - 1];
      if (!br.take(2, repeat)) return kDataError;
      repeat += 3;
    } else if (sym == 17) {
      if (!br.take(3, repeat)) return kDataError;
      repeat += 3;
    } else {
      if (!br.take(7, repeat)) return kDataError;
      repeat += 11;
    }
    if (static_cast<int>(repeat) > total - i) return kDataError;
    std::memset(lengths + i, fill, repeat);
    i += static_cast<int>(repeat);
  }
  build_fast_table(lit, lengths, nlen, kLitRootBits, Alphabet::kLitLen);
  build_fast_table(dist, lengths + nlen, ndist, kDistRootBits, Alphabet::kDist);
  return inflate_codes(br, out, lit, dist);
}

bool zlib_header_shape(uint8_t b0, uint8_t b1) {
  return (b0 & 0x0F) == 8 && ((static_cast<unsigned>(b0) << 8) | b1) % 31 == 0;
}

// One decode of source into out, with the result codes of mz_uncompress. consumed, when given,
// receives the bytes read up to where decoding stopped: the end of the final block (its last
// byte included), or the byte where the data went wrong or the output ran out.
int inflate_into(const uint8_t* source, size_t source_len, Output& out,
                 size_t* consumed = nullptr) {
  size_t start = 0;
  if (source_len >= 2 && zlib_header_shape(source[0], source[1])) {
    if (source[1] & 0x20) return kDataError;
    start = 2;
  }
  BitReader br{source + start, source + source_len};
  struct Report {
    const BitReader& br;
    const uint8_t* source;
    size_t* consumed;
    ~Report() {
      // The reader holds whole bytes it has not used yet; a partly used byte counts as read.
      if (consumed != nullptr) *consumed = static_cast<size_t>(br.p - source) - br.count / 8;
    }
  } report{br, source, consumed};
  FastTable lit, dist;
  for (;;) {
    br.refill();
    uint32_t final_block, type;
    if (!br.take(1, final_block) || !br.take(2, type)) return kDataError;
    int r;
    switch (type) {
      case 0:
        r = inflate_stored(br, out);
        break;
      case 1:
        r = inflate_codes(br, out, fixed_tables().lit, fixed_tables().dist);
        break;
      case 2:
        r = inflate_dynamic(br, out, lit, dist);
        break;
      default:
        return kDataError;
    }
    if (r != kOk) return r;
    if (final_block) return kOk;
  }
}

size_t first_capacity(size_t input_size) {
  const size_t factor = limits::kInflateFirstCapacityFactor;
  if (input_size > std::numeric_limits<size_t>::max() / factor) {
    return std::numeric_limits<size_t>::max();
  }
  return std::max(input_size * factor, limits::kInflateMinFirstCapacity);
}

// One decode within limit bytes: the bytes decoded up to the end of the final block, or up to
// the point where the data ends or is damaged or the next symbol would pass the limit, with
// how it ended.
struct LimitedInflate {
  std::vector<uint8_t> bytes;
  int result = kDataError;
};

LimitedInflate inflate_limited(const std::vector<uint8_t>& input, size_t skip, size_t limit) {
  LimitedInflate done;
  const size_t input_size = input.size();
  if (skip >= input_size) return done;
  Scratch& scratch = t_scratch;
  // Start where the retry schedule starts, or with the whole kept buffer when that is larger,
  // and grow from there; the limit alone decides what fits.
  const size_t initial = std::min(limit, first_capacity(input_size));
  if (scratch.size < initial) {
    scratch.buf.reset();
    scratch.size = 0;
    scratch.buf.reset(new uint8_t[initial]);
    scratch.size = initial;
  }
  struct TrimOnExit {
    Scratch& s;
    ~TrimOnExit() {
      if (s.size > kScratchKeepBytes) {
        s.buf.reset();
        s.size = 0;
      }
    }
  } trim{scratch};
  Output out{scratch.buf.get(), 0, std::min(scratch.size, limit), limit, &scratch};
  done.result = inflate_into(input.data() + skip, input_size - skip, out);
  done.bytes.assign(out.buf, out.buf + out.pos);
  return done;
}

}  // namespace

size_t inflate_output_limit(size_t input_size) {
  // The retry schedule: attempts at the first capacity and its doublings, while the last one
  // ran out of room, was at most the ceiling and fewer than the maximum were made. Its
  // last capacity bounds what can succeed.
  size_t capacity = first_capacity(input_size);
  for (int attempt = 1;
       attempt < limits::kInflateMaxAttempts && capacity <= limits::kInflateDoublingCeiling;
       ++attempt) {
    capacity *= 2;
  }
  return capacity;
}

std::vector<uint8_t> inflate_with_retry(const std::vector<uint8_t>& input, size_t skip,
                                        size_t max_output) {
  // Retrying after running out of room reaches the same end as one decode at the largest
  // capacity: below it, a decode fails for room or gives what the larger one gives.
  LimitedInflate done =
      inflate_limited(input, skip, std::min(inflate_output_limit(input.size()), max_output));
  if (done.result != kOk) return {};
  return std::move(done.bytes);
}

InflateResult KorInflate::inflate(const std::vector<uint8_t>& data, size_t max_output) {
  InflateResult result;
  const size_t size = data.size();
  if (size == 0) return result;
  const size_t limit = std::min(inflate_output_limit(size), max_output);
  auto to_result = [&result](LimitedInflate&& done) {
    result.complete = done.result == kOk;
    result.over_limit = done.result == kBufError;
    result.bytes = std::move(done.bytes);
  };
  bool from_start = true;
  if (size >= 2 && zlib_header_shape(data[0], data[1]) && !(data[1] & 0x20)) {
    to_result(inflate_limited(data, 2, limit));
    // Decoding from byte 0 skips the same header and decodes the same bytes, unless the
    // attempt from byte 2 took bytes 2-3 for a second header: only then can it differ.
    from_start = !result.complete && size >= 4 && zlib_header_shape(data[2], data[3]);
  }
  if (from_start) {
    InflateResult first = std::move(result);
    result = InflateResult{};
    to_result(inflate_limited(data, 0, limit));
    // A stream read to its end wins; otherwise the first attempt's part, when it has one.
    if (!result.complete && !first.bytes.empty()) result = std::move(first);
  }
  return result;
}

size_t flate_data_end(const uint8_t* data, size_t size, size_t max_output) {
  Scratch scratch;  // the output only holds the window the codes copy from; it is dropped
  Output out{nullptr, 0, 0, max_output, &scratch};
  size_t consumed = 0;
  const int result = inflate_into(data, size, out, &consumed);
  // After the final block a zlib stream ends with its checksum, which readers take with it.
  if (result == kOk && size >= 2 && zlib_header_shape(data[0], data[1])) {
    consumed = std::min(size, consumed + 4);
  }
  return std::min(size, consumed);
}

std::vector<uint8_t> KorInflate::decompress(const std::vector<uint8_t>& data,
                                            size_t max_output) {
  return inflate(data, max_output).bytes;
}

}  // namespace KorExtract

extern "C" int mz_uncompress(unsigned char* dest, unsigned long* dest_len,
                             const unsigned char* source, unsigned long source_len) {
  if (dest == nullptr || dest_len == nullptr || source == nullptr) return -10000;
  KorExtract::Output out{dest, 0, *dest_len, *dest_len, nullptr};
  const int r = KorExtract::inflate_into(source, source_len, out);
  if (r == KorExtract::kOk) *dest_len = out.pos;
  return r == KorExtract::kFarError ? KorExtract::kBufError : r;
}
