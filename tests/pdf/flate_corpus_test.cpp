// Every FlateDecode stream of the real files: ours decodes to zlib's bytes, and where zlib
// refuses a stream, to what the step-by-step reference gives.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdf/inflate.h"
#include "pdf/inflate_reference.h"
#include "support/corpus.h"
#include "support/requirements.h"
#include "support/flate_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's raw inflate of data; false unless the final block ends within the output bound.
bool zlib_raw_inflate(const uint8_t* data, size_t size, size_t bound, Bytes& out) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  out.assign(std::max<size_t>(size * 4, 1024), 0);
  zs.next_in = const_cast<uint8_t*>(data);
  zs.avail_in = static_cast<uInt>(size);
  int r = Z_OK;
  while (true) {
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    r = inflate(&zs, Z_NO_FLUSH);
    if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) break;
    if (zs.avail_out != 0) break;  // input ended early
    if (out.size() > bound) break;
    out.resize(out.size() * 2);
  }
  const bool ok = r == Z_STREAM_END && zs.total_out <= bound;
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return ok;
}

bool header_shape(uint8_t b0, uint8_t b1) { return (b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0; }

TEST(FlateCorpusTest, EveryStreamMatchesZlibOrTheReference) {
  std::vector<std::string> files = korvane_test::corpus_files("real");
  for (const auto& f : korvane_test::corpus_files("bench")) files.push_back(f);
  KORVANE_REQUIRE_INPUT(!files.empty(), "corpus");
  size_t streams = 0, zlib_failures = 0, bytes_out = 0;
  for (const auto& path : files) {
    const Bytes file = korvane_test::read_file_bytes(path);
    for (const auto& s : korvane_test::find_flate_streams(file)) {
      ++streams;
      const Bytes& d = s.data;
      const Bytes ours = KorExtract::KorInflate::decompress(d);
      // Which bytes zlib should see, as decompress picks them; header-shaped bytes where the
      // stream starts or right after a zlib header are left to the reference.
      bool comparable = d.size() >= 2;
      size_t skip = 0;
      if (comparable && header_shape(d[0], d[1])) {
        comparable = !(d[1] & 0x20) && !(d.size() >= 4 && header_shape(d[2], d[3]));
        skip = 2;
      }
      Bytes z;
      const size_t limit = KorExtract::inflate_output_limit(d.size());
      if (comparable && skip < d.size() &&
          zlib_raw_inflate(d.data() + skip, d.size() - skip, limit, z) && !z.empty()) {
        ASSERT_EQ(ours, z) << path << " stream at " << s.offset;
        bytes_out += z.size();
      } else {
        ++zlib_failures;
        ASSERT_EQ(ours, korvane_test::inflate_reference::decompress(d))
            << path << " stream at " << s.offset;
      }
    }
  }
  std::printf("FlateDecode streams: %zu in %zu files, decoded bytes %zu, zlib failures %zu\n",
              streams, files.size(), bytes_out, zlib_failures);
  EXPECT_GT(streams, 1000u);
}

}  // namespace
