#include "pdf/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pdf/inflate_huffman.h"
#include "pdf/inflate_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace ref = korvane_test::inflate_reference;
using KorExtract::inflate_with_retry;
using KorExtract::KorInflate;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// window_bits 15: zlib wrapper; -15: raw DEFLATE.
Bytes deflate_bytes(const Bytes& data, int level, int window_bits = 15,
                    int strategy = Z_DEFAULT_STRATEGY, int mem_level = 8) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, window_bits, mem_level, strategy), Z_OK);
  Bytes out(deflateBound(&zs, data.size()) + 16);
  zs.next_in = const_cast<Bytes::value_type*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// DEFLATE bits, least significant first; Huffman codes go most significant bit first.
struct BitWriter {
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  void put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      acc |= ((value >> i) & 1u) << n;
      if (++n == 8) flush_byte();
    }
  }
  void put_code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) put((code >> i) & 1u, 1);
  }
  void flush_byte() {
    out.push_back(static_cast<uint8_t>(acc));
    acc = 0;
    n = 0;
  }
  Bytes finish() {
    if (n > 0) flush_byte();
    return out;
  }
};

// Canonical codes for the lengths (RFC 1951 3.2.2).
std::vector<uint32_t> canonical_codes(const std::vector<int>& lengths) {
  int count[16] = {}, next[16] = {};
  for (int l : lengths) count[l]++;
  count[0] = 0;
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] != 0) codes[i] = static_cast<uint32_t>(next[lengths[i]]++);
  }
  return codes;
}

void put_fixed_litlen(BitWriter& w, int sym) {
  if (sym < 144) w.put_code(0x30 + sym, 8);
  else if (sym < 256) w.put_code(0x190 + sym - 144, 9);
  else if (sym < 280) w.put_code(sym - 256, 7);
  else w.put_code(0xC0 + sym - 280, 8);
}

// A complete code-length code: 0..13 four bits, 14, 15 and 18 five, 16 and 17 six.
const std::vector<int> kClLengths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 6, 6, 5};
const int kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Header of a dynamic block: lengths sent one by one, long zero runs as symbol 18, after
// optional raw code-length symbols (and their extra bits).
struct DynamicBlock {
  std::vector<int> lit, dist;
  std::vector<uint32_t> lit_codes, dist_codes;
  void write_header(BitWriter& w, bool final_block,
                    const std::vector<std::pair<int, std::pair<int, int>>>& prefix = {}) {
    w.put(final_block ? 1 : 0, 1);
    w.put(2, 2);
    w.put(static_cast<uint32_t>(lit.size() - 257), 5);
    w.put(static_cast<uint32_t>(dist.size() - 1), 5);
    w.put(15, 4);
    for (int i = 0; i < 19; ++i) w.put(static_cast<uint32_t>(kClLengths[kClOrder[i]]), 3);
    auto cl_codes = canonical_codes(kClLengths);
    for (auto& [sym, extra] : prefix) {
      w.put_code(cl_codes[sym], kClLengths[sym]);
      w.put(static_cast<uint32_t>(extra.first), extra.second);
    }
    std::vector<int> all = lit;
    all.insert(all.end(), dist.begin(), dist.end());
    for (size_t i = 0; i < all.size();) {
      size_t run = 0;
      while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
      if (run >= 11) {
        w.put_code(cl_codes[18], kClLengths[18]);
        w.put(static_cast<uint32_t>(run - 11), 7);
        i += run;
      } else {
        w.put_code(cl_codes[all[i]], kClLengths[all[i]]);
        ++i;
      }
    }
    lit_codes = canonical_codes(lit);
    dist_codes = canonical_codes(dist);
  }
  void sym(BitWriter& w, int s) { w.put_code(lit_codes[s], lit[s]); }
  void dsym(BitWriter& w, int s) { w.put_code(dist_codes[s], dist[s]); }
};

// One literal 0, then `matches` copies of 258 bytes at distance 1, then `tail` literals: a
// stream near DEFLATE's largest expansion (about 1032 to 1).
Bytes max_expansion_stream(int matches, int tail) {
  DynamicBlock b;
  b.lit.assign(286, 0);
  b.lit[0] = 2;
  b.lit[256] = 2;
  b.lit[285] = 1;
  b.dist = {1};
  BitWriter w;
  b.write_header(w, true);
  b.sym(w, 0);
  for (int i = 0; i < matches; ++i) {
    b.sym(w, 285);
    b.dsym(w, 0);
  }
  for (int i = 0; i < tail; ++i) b.sym(w, 0);
  b.sym(w, 256);
  return w.finish();
}

// Every observable result of ours against the reference for one input.
void expect_same_as_reference(const Bytes& input, const std::vector<unsigned long>& capacities,
                              const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(KorInflate::decompress(input), ref::decompress(input));
  for (size_t skip : {size_t{0}, size_t{2}}) {
    EXPECT_EQ(inflate_with_retry(input, skip), ref::inflate_with_retry(input, skip));
  }
  const unsigned char dummy = 0;
  const unsigned char* src = input.empty() ? &dummy : input.data();
  for (unsigned long cap : capacities) {
    Bytes ours(cap + 1, 0xAA), theirs(cap + 1, 0xAA);
    unsigned long n_ours = cap, n_theirs = cap;
    int r_ours = mz_uncompress(ours.data(), &n_ours, src, input.size());
    int r_theirs = ref::mz_uncompress(theirs.data(), &n_theirs, src, input.size());
    ASSERT_EQ(r_ours, r_theirs) << "capacity " << cap;
    ASSERT_EQ(n_ours, n_theirs) << "capacity " << cap;
    if (r_ours == 0) {
      ASSERT_TRUE(std::equal(ours.begin(), ours.begin() + n_ours, theirs.begin()));
    }
    ASSERT_EQ(ours[cap], 0xAA) << "wrote past the capacity " << cap;
  }
}

// Capacities around the decoded size and a spread below it.
std::vector<unsigned long> capacities_for(size_t decoded, std::mt19937& rng) {
  std::vector<unsigned long> caps = {0, 1, 2, 7, 8, 9, 255, 256, 1024};
  for (long d = -3; d <= 3; ++d) {
    if (static_cast<long>(decoded) + d >= 0) caps.push_back(decoded + d);
  }
  caps.push_back(decoded * 2 + 100);
  for (int i = 0; i < 8 && decoded > 0; ++i) caps.push_back(rng() % decoded);
  return caps;
}

Bytes sample_data(int kind, size_t size, std::mt19937& rng) {
  Bytes d(size);
  const std::string words[] = {"BT ", "/F1 ", "12 Tf ", "(Hello) ", "Tj ", "ET\n", "0 0 1 rg "};
  size_t i = 0;
  switch (kind) {
    case 0:  // random bytes: stored blocks
      for (auto& b : d) b = static_cast<uint8_t>(rng());
      break;
    case 1:  // content-stream-like text
      while (i < size) {
        const std::string& w = words[rng() % 7];
        for (char c : w) {
          if (i < size) d[i++] = static_cast<uint8_t>(c);
        }
      }
      break;
    case 2:  // long runs
      for (auto& b : d) {
        if (rng() % 64 == 0) i = rng() % 4;
        b = static_cast<uint8_t>(i);
      }
      break;
    default:  // short periods (overlapping copies with distances under 8)
      for (size_t k = 0; k < size; ++k) d[k] = static_cast<uint8_t>((k % (1 + (k / 997) % 7)) * 13);
      break;
  }
  return d;
}

TEST(InflateTest, EdgeCases) {
  const Bytes hello = bytes_of("hello");
  Bytes zlib_hello = deflate_bytes(hello, 6);
  Bytes wrong_adler = zlib_hello;
  wrong_adler.back() ^= 0x55;
  Bytes trailing = zlib_hello;
  trailing.insert(trailing.end(), {'g', 'a', 'r', 'b'});
  Bytes truncated(zlib_hello.begin(), zlib_hello.end() - 5);  // cut inside the final block
  truncated.resize(zlib_hello.size() - 6);
  Bytes fdict = {0x78, 0x20};
  fdict.insert(fdict.end(), zlib_hello.begin() + 2, zlib_hello.end());
  // Bytes 0-1 of this raw stream pass the header test, so decoding starts at byte 2 where
  // a stored final block holds "hello"; read as raw data from byte 0 it would not decode.
  const Bytes header_shaped_raw = {0x08, 0x1D, 0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
  struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
  } cases[] = {
      {"empty", {}, {}},
      {"one byte", {0x78}, {}},
      {"zlib", zlib_hello, hello},
      {"raw", deflate_bytes(hello, 6, -15), hello},
      {"wrong adler", wrong_adler, hello},
      {"bytes after the final block", trailing, hello},
      {"empty stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, {}},
      // What was decoded before the data ends is kept, as zlib keeps it.
      {"truncated", truncated, bytes_of("hell")},
      {"preset dictionary", fdict, {}},
      {"not deflate at all", bytes_of("BT /F1 12 Tf (Hi) Tj ET"), {}},
      {"raw stream with a header-shaped start", header_shaped_raw, hello},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorInflate::decompress(c.input), c.expected) << c.name;
    EXPECT_EQ(ref::decompress(c.input), c.expected) << c.name;
  }
}

// Hand-made blocks and the result code of a single decode at a large capacity.
TEST(InflateTest, BlockLevelErrors) {
  struct Case {
    const char* name;
    Bytes input;
    int code;
    std::string output;
  };
  std::vector<Case> cases;
  {
    BitWriter w;  // fixed block: 'a', then a match whose distance uses symbol 30
    w.put(1, 1);
    w.put(1, 2);
    put_fixed_litlen(w, 'a');
    put_fixed_litlen(w, 257);
    w.put_code(30, 5);
    put_fixed_litlen(w, 256);
    cases.push_back({"fixed distance symbol 30", w.finish(), -3, ""});
  }
  {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    put_fixed_litlen(w, 'a');
    put_fixed_litlen(w, 286);
    cases.push_back({"fixed length symbol 286", w.finish(), -3, ""});
  }
  {
    BitWriter w;  // 'a' then a copy from two bytes back
    w.put(1, 1);
    w.put(1, 2);
    put_fixed_litlen(w, 'a');
    put_fixed_litlen(w, 257);
    w.put_code(1, 5);
    put_fixed_litlen(w, 256);
    cases.push_back({"distance before the first byte", w.finish(), -5, ""});
  }
  {
    BitWriter w;  // non-final fixed block "a", then a stored final block "bc"
    w.put(0, 1);
    w.put(1, 2);
    put_fixed_litlen(w, 'a');
    put_fixed_litlen(w, 256);
    w.put(1, 1);
    w.put(0, 2);
    Bytes b = w.finish();
    b.insert(b.end(), {0x02, 0x00, 0xFD, 0xFF, 'b', 'c'});
    cases.push_back({"stored after fixed", b, 0, "abc"});
  }
  cases.push_back({"bad stored length", {0x01, 0x02, 0x00, 0xFD, 0xFE, 'a', 'b'}, -3, ""});
  cases.push_back({"block type 3", {0x07, 0x00}, -3, ""});
  cases.push_back({"stored block cut short", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a'}, -3, ""});
  {
    DynamicBlock b;  // code-length sequence starting with a repeat of the previous length
    b.lit.assign(257, 0);
    b.lit[256] = 1;
    b.lit[0] = 1;
    b.dist = {1};
    BitWriter w;
    b.write_header(w, true, {{16, {0, 2}}});
    cases.push_back({"code lengths start with 16", w.finish(), -3, ""});
  }
  {
    DynamicBlock b;  // a run of zeros passing the end of the lengths
    b.lit.assign(257, 0);
    b.dist = {1};
    BitWriter w;
    b.write_header(w, true, {{18, {127, 7}}, {18, {127, 7}}, {18, {127, 7}}});
    cases.push_back({"run past the end", w.finish(), -3, ""});
  }
  {
    BitWriter w;  // HLIT 30: 287 literal/length codes
    w.put(1, 1);
    w.put(2, 2);
    w.put(30, 5);
    w.put(0, 5);
    w.put(0, 4);
    w.put(0, 16);
    cases.push_back({"too many length codes", w.finish(), -3, ""});
  }
  {
    BitWriter w;  // HDIST 30: 31 distance codes
    w.put(1, 1);
    w.put(2, 2);
    w.put(0, 5);
    w.put(30, 5);
    w.put(0, 4);
    w.put(0, 16);
    cases.push_back({"too many distance codes", w.finish(), -3, ""});
  }
  {
    DynamicBlock b;  // a run of 16s crossing from literal/length into distance lengths
    b.lit.assign(257, 0);
    b.lit[256] = 1;
    b.lit['x'] = 1;
    b.dist = {1, 1};
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(0, 5);
    w.put(1, 5);
    w.put(15, 4);
    for (int i = 0; i < 19; ++i) w.put(static_cast<uint32_t>(kClLengths[kClOrder[i]]), 3);
    auto cl = canonical_codes(kClLengths);
    w.put_code(cl[18], kClLengths[18]);  // 120 zeros ('x' is 120)
    w.put(109, 7);
    w.put_code(cl[1], kClLengths[1]);  // 'x'
    w.put_code(cl[18], kClLengths[18]);  // 135 zeros up to 255
    w.put(124, 7);
    w.put_code(cl[1], kClLengths[1]);  // 256
    w.put_code(cl[16], kClLengths[16]);  // repeat 1 three times: 256's length crosses over
    w.put(0, 2);
    // The run gave the two distance lengths and one length too many: 257 + 2 = 259 needed,
    // 256 + 1 + 3 = 260 written.
    cases.push_back({"repeat run crossing into distances and past the end", w.finish(), -3, ""});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto fn : {&mz_uncompress, &ref::mz_uncompress}) {
      Bytes out(4096);
      unsigned long n = out.size();
      int r = fn(out.data(), &n, c.input.data(), c.input.size());
      EXPECT_EQ(r, c.code);
      if (r == 0) {
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.output);
      } else {
        EXPECT_EQ(n, 4096u) << "length changed on failure";
      }
    }
    EXPECT_EQ(KorInflate::decompress(c.input), ref::decompress(c.input));
  }
}

TEST(InflateTest, RepeatRunMayCrossIntoDistanceLengths) {
  // 'x' and 256 get length 2; the repeat of 256's length then gives all three distance
  // codes theirs. Both codes are incomplete, which is accepted.
  auto cl = canonical_codes(kClLengths);
  BitWriter v;
  v.put(1, 1);
  v.put(2, 2);
  v.put(0, 5);
  v.put(2, 5);
  v.put(15, 4);
  for (int i = 0; i < 19; ++i) v.put(static_cast<uint32_t>(kClLengths[kClOrder[i]]), 3);
  v.put_code(cl[18], kClLengths[18]);
  v.put(109, 7);
  v.put_code(cl[2], kClLengths[2]);  // 'x': 2 bits
  v.put_code(cl[18], kClLengths[18]);
  v.put(124, 7);
  v.put_code(cl[2], kClLengths[2]);  // 256: 2 bits
  v.put_code(cl[16], kClLengths[16]);  // distances 0, 1, 2: 2 bits each
  v.put(0, 2);
  // Literal/length code: 'x' and 256 of length 2 (incomplete, accepted as it is).
  v.put_code(0, 2);  // 'x'
  v.put_code(0, 2);  // 'x'
  v.put_code(1, 2);  // 256
  Bytes input = v.finish();
  for (auto fn : {&mz_uncompress, &ref::mz_uncompress}) {
    Bytes out(64);
    unsigned long n = out.size();
    ASSERT_EQ(fn(out.data(), &n, input.data(), input.size()), 0);
    EXPECT_EQ(std::string(out.begin(), out.begin() + n), "xx");
  }
}

TEST(InflateTest, NullArgumentsAndUntouchedLengthOnFailure) {
  unsigned char buf[16];
  unsigned long n = sizeof buf;
  const unsigned char src[] = {0x03, 0x00};
  EXPECT_EQ(mz_uncompress(nullptr, &n, src, 2), -10000);
  EXPECT_EQ(mz_uncompress(buf, nullptr, src, 2), -10000);
  EXPECT_EQ(mz_uncompress(buf, &n, nullptr, 2), -10000);
  const unsigned char bad[] = {0x07};
  EXPECT_EQ(mz_uncompress(buf, &n, bad, 1), -3);
  EXPECT_EQ(n, sizeof buf);
  EXPECT_EQ(mz_uncompress(buf, &n, src, 2), 0);  // an empty fixed block
  EXPECT_EQ(n, 0u);
}

TEST(InflateTest, OutputLimitFollowsTheRetrySchedule) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{1000},
                      size_t{2000}, size_t{131072}, size_t{262144}, size_t{1} << 20,
                      (size_t{32} << 20) - 1, size_t{32} << 20, (size_t{32} << 20) + 1,
                      size_t{100} << 20}) {
    EXPECT_EQ(KorExtract::inflate_output_limit(size), ref::last_capacity(size)) << size;
  }
  EXPECT_EQ(KorExtract::inflate_output_limit(100), 262144u);
  EXPECT_EQ(KorExtract::inflate_output_limit(1000), 1024000u);
  EXPECT_EQ(KorExtract::inflate_output_limit(std::numeric_limits<size_t>::max()),
            std::numeric_limits<size_t>::max());
}

TEST(InflateTest, ExpansionBeyondTheLimitFails) {
  // About 2990 bytes expanding 1032 times pass the 1024-times limit of a 3000-byte input.
  Bytes big = max_expansion_stream(11907, 0);
  ASSERT_LT(big.size(), 3000u);
  big.resize(3000, 0);  // trailing bytes after the final block are ignored
  const size_t limit = KorExtract::inflate_output_limit(big.size());
  EXPECT_GT(1u + 258u * 11907u, limit);
  // Decoding stops before the first match that would pass the limit.
  const Bytes stopped(1 + 258 * ((limit - 1) / 258), 0);
  EXPECT_EQ(KorInflate::decompress(big), stopped);
  EXPECT_EQ(ref::decompress(big), stopped);
  EXPECT_TRUE(KorInflate::inflate(big).over_limit);
  EXPECT_FALSE(KorInflate::inflate(big).complete);
  // Fewer matches fit and decode.
  Bytes fits = max_expansion_stream(11800, 3);
  fits.resize(3000, 0);
  Bytes out = KorInflate::decompress(fits);
  ASSERT_EQ(out.size(), 1u + 258u * 11800u + 3u);
  EXPECT_EQ(out, ref::decompress(fits));
  // The capped form: exactly the size decodes, one byte less does not.
  EXPECT_EQ(KorInflate::decompress(fits, out.size()), out);
  EXPECT_EQ(KorInflate::decompress(fits, out.size() - 1), Bytes(out.begin(), out.end() - 1));
  EXPECT_EQ(inflate_with_retry(fits, 0, out.size() - 1), Bytes{});
}

// Output is decoded into a buffer kept per thread between calls. Whatever an earlier decode
// left it at (below the size at which it is released, or above), a stream's own limit and
// result stay the same.
TEST(InflateTest, KeptOutputBufferChangesNoResult) {
  Bytes big = max_expansion_stream(11907, 0);
  big.resize(3000, 0);
  Bytes fits = max_expansion_stream(11800, 3);
  fits.resize(3000, 0);
  const Bytes fits_out = ref::decompress(fits);
  const Bytes small = deflate_bytes(bytes_of("a short stream, a short stream"), 6);
  std::mt19937 rng(11);
  // 1.6 MB of these bytes deflate to about 0.9 MB, which leaves a kept buffer of about 3.7 MB:
  // more than the 3,072,000-byte limit of the 3000-byte streams. 6 MB leaves none.
  for (size_t warm : {size_t{0}, size_t{1600000}, size_t{6} << 20}) {
    SCOPED_TRACE(warm);
    Bytes noise(warm);
    for (auto& v : noise) v = static_cast<uint8_t>(rng() % 16);
    if (warm != 0) { ASSERT_EQ(KorInflate::decompress(deflate_bytes(noise, 1)), noise); }
    EXPECT_EQ(KorInflate::decompress(big).size(), 1 + 258 * ((3072000 - 1) / 258));
    EXPECT_EQ(KorInflate::decompress(fits, fits_out.size() - 1),
              Bytes(fits_out.begin(), fits_out.end() - 1));
    EXPECT_EQ(KorInflate::decompress(fits), fits_out);
    EXPECT_EQ(KorInflate::decompress(small), bytes_of("a short stream, a short stream"));
  }
}

TEST(InflateTest, CappedFormsAgreeWithTheReferenceUnderTheCap) {
  std::mt19937 rng(7);
  for (int kind = 0; kind < 4; ++kind) {
    Bytes data = sample_data(kind, 5000, rng);
    Bytes z = deflate_bytes(data, 6);
    for (size_t cap : {size_t{0}, size_t{1}, size_t{4999}, size_t{5000}, size_t{5001}}) {
      // Under the cap: the data up to the symbol that would pass it.
      const Bytes out = KorInflate::decompress(z, cap);
      if (cap >= data.size()) {
        EXPECT_EQ(out, data) << kind << " " << cap;
      } else {
        EXPECT_LE(out.size(), cap) << kind;
        EXPECT_LT(cap - out.size(), 258u) << kind << " " << cap;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << kind << " " << cap;
      }
    }
  }
}

TEST(InflateTest, ValidStreamsMatchZlibAndReference) {
  std::mt19937 rng(1234);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  int cases = 0;
  for (int kind = 0; kind < 4; ++kind) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{3000}, size_t{70000}}) {
      Bytes data = sample_data(kind, size, rng);
      for (int level : {0, 1, 6, 9}) {
        for (int strategy : strategies) {
          for (int window_bits : {15, -15, 9}) {
            if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
            Bytes z = deflate_bytes(data, level, window_bits, strategy, 1 + rng() % 9);
            Bytes ours(data.size() + 1);
            unsigned long n = data.size();
            int r = mz_uncompress(ours.data(), &n, z.data(), z.size());
            // A raw stream can begin with header-shaped bytes; the reference settles those.
            bool header_shaped = (z[0] & 0x0F) == 8 && (z[0] * 256 + z[1]) % 31 == 0;
            if (window_bits > 0 || !header_shaped) {
              ASSERT_EQ(r, 0);
              ASSERT_EQ(n, data.size());
              ASSERT_TRUE(std::equal(data.begin(), data.end(), ours.begin()));
            }
            auto caps = capacities_for(data.size(), rng);
            if (size <= 3000) {
              caps.clear();
              for (unsigned long c = 0; c <= data.size() + 1; c += 1 + c / 64) caps.push_back(c);
            }
            expect_same_as_reference(z, caps, "kind " + std::to_string(kind) + " size " +
                                                  std::to_string(size) + " level " +
                                                  std::to_string(level));
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_GT(cases, 300);
}

TEST(InflateTest, LargeExpansionStreams) {
  std::mt19937 rng(99);
  for (size_t size : {size_t{300000}, size_t{2000000}}) {
    Bytes zeros(size, 0);
    Bytes z = deflate_bytes(zeros, 9);
    EXPECT_EQ(KorInflate::decompress(z), zeros);
    expect_same_as_reference(z, capacities_for(size, rng), "zeros " + std::to_string(size));
  }
}

TEST(InflateTest, EveryTruncationPoint) {
  std::mt19937 rng(5);
  std::vector<Bytes> streams;
  streams.push_back(deflate_bytes(sample_data(1, 4000, rng), 9));
  streams.push_back(deflate_bytes(sample_data(2, 4000, rng), 6, -15));
  streams.push_back(deflate_bytes(sample_data(3, 3000, rng), 1, 15, Z_FIXED));
  streams.push_back(deflate_bytes(sample_data(0, 700, rng), 0));
  streams.push_back(deflate_bytes(sample_data(1, 3000, rng), 6, 15, Z_HUFFMAN_ONLY));
  for (size_t s = 0; s < streams.size(); ++s) {
    const Bytes& full = streams[s];
    for (size_t cut = 0; cut <= full.size(); ++cut) {
      Bytes part(full.begin(), full.begin() + cut);
      expect_same_as_reference(part, {0, 100, 3000, 5000},
                               "stream " + std::to_string(s) + " cut " + std::to_string(cut));
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
}

// What zlib's own inflate hands out for data that may end early or go wrong: everything it
// decoded before stopping.
Bytes zlib_inflate_partial(const Bytes& data, int window_bits) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, window_bits), Z_OK);
  Bytes out;
  Bytes chunk(1 << 16);
  zs.next_in = const_cast<Bytes::value_type*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  for (;;) {
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int r = inflate(&zs, Z_SYNC_FLUSH);
    out.insert(out.end(), chunk.begin(), chunk.end() - zs.avail_out);
    if (r != Z_OK || zs.avail_out != 0) break;
  }
  inflateEnd(&zs);
  return out;
}

// Data cut anywhere, or flushed without its final block, decodes to what zlib gives for it.
TEST(InflateTest, CutShortStreamsGiveWhatZlibGives) {
  std::mt19937 rng(8);
  struct Stream {
    Bytes data;
    int window_bits;
  };
  std::vector<Stream> streams;
  streams.push_back({deflate_bytes(sample_data(1, 3000, rng), 9), 15});
  streams.push_back({deflate_bytes(sample_data(0, 600, rng), 0), 15});  // stored blocks
  streams.push_back({deflate_bytes(sample_data(2, 3000, rng), 6, -15), -15});
  for (const Stream& st : streams) {
    for (size_t cut = 3; cut <= st.data.size(); ++cut) {
      const Bytes part(st.data.begin(), st.data.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(KorInflate::decompress(part), zlib_inflate_partial(part, st.window_bits))
          << "cut " << cut << " of " << st.data.size();
    }
  }

  // A producer that flushed and never finished: every byte is there, the final block is not.
  const Bytes text = sample_data(1, 5000, rng);
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
  Bytes flushed(deflateBound(&zs, text.size()) + 64);
  zs.next_in = const_cast<Bytes::value_type*>(text.data());
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = flushed.data();
  zs.avail_out = static_cast<uInt>(flushed.size());
  ASSERT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
  flushed.resize(zs.total_out);
  deflateEnd(&zs);
  const KorExtract::InflateResult result = KorInflate::inflate(flushed);
  EXPECT_EQ(result.bytes, text);
  EXPECT_FALSE(result.complete);
  EXPECT_FALSE(result.over_limit);
  EXPECT_TRUE(KorInflate::inflate(deflate_bytes(text, 6)).complete);
}

TEST(InflateTest, SeededCorruption) {
  std::mt19937 rng(2024);
  std::vector<Bytes> bases;
  for (int kind = 0; kind < 4; ++kind) {
    Bytes d = sample_data(kind, 300 + 250 * kind, rng);
    bases.push_back(deflate_bytes(d, 9));
    bases.push_back(deflate_bytes(d, 1, -15, Z_FIXED));
    bases.push_back(deflate_bytes(d, 6, 15, Z_RLE));
  }
  bases.push_back(max_expansion_stream(40, 2));
  int cases = 0;
  for (int round = 0; round < 6000; ++round) {
    Bytes b = bases[rng() % bases.size()];
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      size_t pos = rng() % b.size();
      if (rng() % 2) b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
      else b[pos] = static_cast<uint8_t>(rng());
    }
    if (rng() % 8 == 0) b.resize(rng() % (b.size() + 1));
    expect_same_as_reference(b, {0, 1, 50, 700, 4000, 20000},
                             "round " + std::to_string(round));
    if (HasFailure()) return;
    ++cases;
  }
  EXPECT_EQ(cases, 6000);
}

TEST(InflateTest, RandomInputs) {
  std::mt19937 rng(77);
  for (int round = 0; round < 3000; ++round) {
    Bytes b(1 + rng() % 64);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    if (round % 3 == 0 && b.size() >= 2) b[0] = 0x78, b[1] = 0x9C;
    expect_same_as_reference(b, {0, 3, 64, 5000}, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

TEST(InflateHuffmanTest, BuildAndDecodeMatchReference) {
  std::mt19937 rng(3);
  struct Case {
    const char* name;
    std::vector<uint8_t> lengths;
  };
  std::vector<Case> cases = {
      {"complete", {2, 1, 3, 3}},
      {"incomplete", {3, 0, 3, 2}},
      {"over-subscribed", {1, 1, 1, 2, 2}},
      {"all zero", {0, 0, 0}},
      {"single", {0, 1}},
      {"long codes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}},
  };
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> l(1 + rng() % 288);
    for (auto& x : l) x = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 16);
    cases.push_back({"random", l});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KorExtract::InflateHuffmanTable ours{};
    ref::Huffman theirs{};
    int n = static_cast<int>(c.lengths.size());
    ASSERT_TRUE(KorExtract::inflate_build_table(ours, c.lengths.data(), n));
    ASSERT_TRUE(ref::build_table(theirs.counts, theirs.symbols, c.lengths.data(), n));
    ASSERT_EQ(0, std::memcmp(ours.counts, theirs.counts, sizeof ours.counts));
    int coded = n - ours.counts[0];
    ASSERT_EQ(0, std::memcmp(ours.symbols, theirs.symbols, sizeof(uint16_t) * coded));
    Bytes bits(40);
    for (auto& x : bits) x = static_cast<uint8_t>(rng());
    KorExtract::InflateBitState a{bits.data(), bits.size()};
    ref::BitState b{bits.data(), bits.size()};
    for (;;) {
      int sa = -1, sb = -1;
      bool ra = KorExtract::inflate_decode_symbol(a, ours, sa);
      bool rb = ref::decode_symbol(b, theirs, sb);
      ASSERT_EQ(ra, rb);
      if (!ra) break;
      ASSERT_EQ(sa, sb);
      ASSERT_EQ(a.pos, b.pos);
      ASSERT_EQ(a.bit_count, b.bit_count);
    }
  }
  uint8_t too_long[] = {1, 16};
  KorExtract::InflateHuffmanTable t{};
  EXPECT_FALSE(KorExtract::inflate_build_table(t, too_long, 2));
}

}  // namespace
