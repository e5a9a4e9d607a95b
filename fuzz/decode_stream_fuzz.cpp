// Fuzzes decode_stream over every filter and predictor. The first input bytes choose the
// dictionary (filter chain and decode parameters); the rest are the raw stream bytes.
//
// Header, structured form (bit 7 of byte 0 clear):
//   byte 0: bits 0-2 filter count (capped at 5), bit 3 "/DP" instead of "/DecodeParms",
//           bit 4 one parameter dictionary per filter (an array) instead of a single one,
//           bit 5 filter names abbreviated
//   then per filter 4 bytes: filter, predictor, colors/bpc, columns
// Text form (bit 7 set): the dictionary text is the bytes up to the first NUL (at most 256),
// the raw bytes follow it; this reaches the key lookups with arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/stream_decoder.h"

namespace {

const char* const kFullNames[] = {"FlateDecode",     "ASCIIHexDecode", "ASCII85Decode",
                                  "RunLengthDecode", "LZWDecode",      "DCTDecode"};
const char* const kShortNames[] = {"Fl", "AHx", "A85", "RL", "LZW", "CCF"};
const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 0, 3, 16, -1};
const int kBitsPerComponent[] = {1, 2, 4, 8, 16, 0, 3, 32};

std::string parms_text(const uint8_t* p) {
  const int predictor = kPredictors[p[0] % (sizeof(kPredictors) / sizeof(kPredictors[0]))];
  const int early_change = (p[0] >> 4) & 1;
  const int colors = (p[1] & 7) + 1;
  const int bpc = kBitsPerComponent[(p[1] >> 3) & 7];
  // Mostly small rows; the top bit asks for a huge width to reach the row-size checks.
  const long long columns = (p[2] & 0x80) ? 1LL << (p[2] & 0x3F) : (p[2] & 0x7F) + 1;
  return "<< /Predictor " + std::to_string(predictor) + " /Colors " + std::to_string(colors) +
         " /BitsPerComponent " + std::to_string(bpc) + " /Columns " + std::to_string(columns) +
         " /EarlyChange " + std::to_string(early_change) + " >>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string dict;
  size_t pos = 0;
  if (data[0] & 0x80) {
    pos = 1;
    while (pos < size && pos <= 256 && data[pos] != 0) ++pos;
    dict.assign(reinterpret_cast<const char*>(data) + 1, pos - 1);
    if (pos < size) ++pos;  // the NUL separator
  } else {
    const int count = (data[0] & 7) > 5 ? 5 : (data[0] & 7);
    const bool short_key = data[0] & 0x08;
    const bool parms_array = data[0] & 0x10;
    const bool short_names = data[0] & 0x20;
    pos = 1;
    if (size < pos + 4 * static_cast<size_t>(count)) return 0;
    std::string filters;
    std::string parms;
    for (int i = 0; i < count; ++i) {
      const uint8_t* f = data + pos + 4 * i;
      const size_t which = f[0] % 6;
      filters += "/";
      filters += short_names ? kShortNames[which] : kFullNames[which];
      filters += " ";
      parms += (f[0] & 0x80) ? std::string("null ") : parms_text(f + 1) + " ";
    }
    pos += 4 * static_cast<size_t>(count);
    const std::string key = short_key ? "/DP " : "/DecodeParms ";
    dict = "<< /Length " + std::to_string(size - pos);
    if (count == 1) {
      dict += " /Filter " + filters;
    } else if (count > 1) {
      dict += " /Filter [" + filters + "]";
    }
    if (count > 0) {
      dict += parms_array ? " " + key + "[" + parms + "]" : " " + key + parms;
    }
    dict += " >>";
  }
  const std::vector<uint8_t> raw(data + pos, data + size);
  const std::vector<uint8_t> out = KorExtract::decode_stream(raw, dict, nullptr);
  // Reading every byte lets the sanitizers see an output that is not what it claims to be.
  volatile uint8_t sink = 0;
  for (uint8_t b : out) sink = sink ^ b;
  (void)sink;
  return 0;
}
