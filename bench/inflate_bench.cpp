// Inflates every FlateDecode stream of the large corpus files with our inflater and with
// zlib, in alternating rounds, and prints the ratio of the best round times.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "pdf/inflate.h"
#include "support/corpus.h"
#include "support/flate_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

bool header_shape(uint8_t b0, uint8_t b1) { return (b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0; }

// zlib the way a reader would call it: zlib or raw by the header, output grown by doubling
// from four times the input.
Bytes zlib_decompress(const Bytes& d) {
  z_stream zs{};
  const bool wrapped = d.size() >= 2 && header_shape(d[0], d[1]);
  if (inflateInit2(&zs, wrapped ? 15 : -15) != Z_OK) return d;
  Bytes out(std::max<size_t>(d.size() * 4, 1024));
  zs.next_in = const_cast<uint8_t*>(d.data());
  zs.avail_in = static_cast<uInt>(d.size());
  int r;
  for (;;) {
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    r = inflate(&zs, Z_NO_FLUSH);
    if (r != Z_OK || zs.avail_out != 0) break;
    out.resize(out.size() * 2);
  }
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

}  // namespace

int main() {
  std::vector<Bytes> streams;
  size_t in_bytes = 0;
  for (const auto& path : korvane_test::corpus_files("bench")) {
    for (auto& s : korvane_test::find_flate_streams(korvane_test::read_file_bytes(path))) {
      in_bytes += s.data.size();
      streams.push_back(std::move(s.data));
    }
  }
  if (streams.empty()) {
    std::printf("no bench corpus\n");
    return 1;
  }
  size_t out_ours = 0, out_zlib = 0;
  double best_ours = 1e30, best_zlib = 1e30;
  const int rounds = 7;
  for (int round = 0; round < rounds; ++round) {
    // Alternate which goes first so that neither always finds the caches warm.
    for (int half = 0; half < 2; ++half) {
      const bool ours_now = (round + half) % 2 == 0;
      size_t total = 0;
      auto t0 = Clock::now();
      for (const auto& s : streams) {
        total += ours_now ? KorExtract::KorInflate::decompress(s).size()
                          : zlib_decompress(s).size();
      }
      double secs = std::chrono::duration<double>(Clock::now() - t0).count();
      if (ours_now) {
        best_ours = std::min(best_ours, secs);
        out_ours = total;
      } else {
        best_zlib = std::min(best_zlib, secs);
        out_zlib = total;
      }
    }
  }
  std::printf("streams %zu, compressed %zu bytes, decoded %zu (ours) / %zu (zlib) bytes\n",
              streams.size(), in_bytes, out_ours, out_zlib);
  std::printf("best of %d rounds: ours %.1f ms (%.0f MB/s), zlib %.1f ms (%.0f MB/s)\n", rounds,
              best_ours * 1e3, out_ours / best_ours / 1e6, best_zlib * 1e3,
              out_zlib / best_zlib / 1e6);
  std::printf("inflate time ratio ours/zlib: %.2f\n", best_ours / best_zlib);
  return 0;
}
