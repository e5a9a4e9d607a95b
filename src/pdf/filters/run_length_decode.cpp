#include "pdf/filters/run_length_decode.h"

namespace KorExtract {

// Decodes run-length data. A length byte below 128 copies the next length + 1 bytes, one above 128
// repeats the next byte 257 - length times, and 128 ends the data.
std::vector<uint8_t> run_length_decode(const std::vector<uint8_t>& data, size_t max_output) {
  std::vector<uint8_t> out;
  size_t i = 0;
  const size_t n = data.size();
  while (i < n) {
    const uint8_t length = data[i++];
    if (length == 128) break;
    size_t count;
    if (length < 128) {
      count = size_t{length} + 1;
      if (n - i < count) return {};
    } else {
      // 255 repeats the byte twice, and 129 repeats it 128 times.
      count = 257 - size_t{length};
      if (i >= n) return {};
    }
    // out never grows past max_output, so the subtraction cannot wrap.
    if (count > max_output - out.size()) return {};
    if (length < 128) {
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + count));
      i += count;
    } else {
      out.insert(out.end(), count, data[i]);
      i += 1;
    }
  }
  return out;
}

}  // namespace KorExtract
