/*
 * Reverses the TIFF and PNG row predictors. undo_predictor chooses the scheme from the predictor
 * number, and row_geometry turns colours, bits per component and columns into byte sizes for a row
 * and a pixel. undo_tiff or undo_png then rebuilds each row from bytes already restored. PNG rows
 * each start with a filter-type byte and TIFF rows do not, so their strides differ by one.
 */
#include "pdf/filters/predictors.h"

#include <cstdlib>
#include <utility>

namespace KorExtract {
namespace {

// Row geometry in bytes; false when the sizes are not positive or do not fit in 64 bits.
bool row_geometry(const DecodeParms& parms, uint64_t& row_bytes, uint64_t& pixel_bytes) {
  if (parms.colors <= 0 || parms.bits_per_component <= 0 || parms.columns <= 0) return false;
  int64_t bits_per_pixel = 0;
  int64_t bits_per_row = 0;
  // The products are checked in 64 bits, so huge /Columns or /Colors values fail instead of
  // wrapping.
  if (__builtin_mul_overflow(int64_t{parms.colors}, int64_t{parms.bits_per_component},
                             &bits_per_pixel) ||
      __builtin_mul_overflow(bits_per_pixel, int64_t{parms.columns}, &bits_per_row)) {
    return false;
  }
  if (bits_per_row <= 0) return false;
  // Sub-byte pixels still step back one whole byte. With 1 colour, 1 bit and 10 columns, the pixel
  // is 1 byte and the row is (10 + 7) / 8 = 2 bytes. With 3 colours of 8 bits, the pixel is 3
  // bytes.
  pixel_bytes = bits_per_pixel > 8 ? (static_cast<uint64_t>(bits_per_pixel) + 7) / 8 : 1;
  row_bytes = (static_cast<uint64_t>(bits_per_row) + 7) / 8;
  return true;
}

std::vector<uint8_t> undo_tiff(std::vector<uint8_t> data, uint64_t row_bytes,
                               uint64_t pixel_bytes) {
  if (row_bytes > data.size() || data.size() % row_bytes != 0) return {};
  // When one pixel fills the row there is no earlier pixel to add, so the data is returned
  // unchanged.
  if (pixel_bytes >= row_bytes) return data;
  for (size_t row = 0; row < data.size(); row += row_bytes) {
    uint8_t* r = data.data() + row;
    for (size_t i = pixel_bytes; i < row_bytes; ++i) {
      // Going left to right, the byte one pixel back is already restored, so the undo works in
      // place. The sums wrap modulo 256.
      r[i] = static_cast<uint8_t>(r[i] + r[i - pixel_bytes]);
    }
  }
  return data;
}

// Returns whichever of left, above and upper-left is closest to a + b - c, preferring a and then b
// on ties. For a=10, b=20, c=15: p=15 and pc=0, so 15 is returned.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

std::vector<uint8_t> undo_png(const std::vector<uint8_t>& data, uint64_t row_bytes,
                              uint64_t pixel_bytes) {
  // row_bytes is at most 2^60 here, so the stride cannot wrap.
  const uint64_t stride = row_bytes + 1;
  if (stride > data.size() || data.size() % stride != 0) return {};
  const size_t rows = data.size() / stride;
  std::vector<uint8_t> out(rows * row_bytes);
  for (size_t row = 0; row < rows; ++row) {
    const uint8_t* in = data.data() + row * stride;
    const uint8_t type = in[0];
    ++in;
    uint8_t* cur = out.data() + row * row_bytes;
    // The previous output row serves as the row above; the first row sees zeros.
    const uint8_t* up = row > 0 ? cur - row_bytes : nullptr;
    for (size_t i = 0; i < row_bytes; ++i) {
      const int left = i >= pixel_bytes ? cur[i - pixel_bytes] : 0;
      const int above = up ? up[i] : 0;
      const int upper_left = (up && i >= pixel_bytes) ? up[i - pixel_bytes] : 0;
      int predicted;
      switch (type) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = above;
          break;
        case 3:
          // The sum is taken in int, so it does not wrap at 8 bits: left 200 and above 101 give
          // 150.
          predicted = (left + above) / 2;
          break;
        case 4:
          predicted = paeth(left, above, upper_left);
          break;
        default:
          // One unknown filter type fails the whole decode, not just its row.
          return {};
      }
      cur[i] = static_cast<uint8_t>(in[i] + predicted);
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> undo_predictor(std::vector<uint8_t> data, const DecodeParms& parms,
                                    bool cut_short) {
  const int predictor = parms.predictor;
  const bool tiff = predictor == 2;
  const bool png = predictor >= 10 && predictor <= 15;
  if (!tiff && !png) return data;
  uint64_t row_bytes = 0;
  uint64_t pixel_bytes = 0;
  if (!row_geometry(parms, row_bytes, pixel_bytes)) return {};
  // Drops a trailing partial row. With PNG and a row of 4 bytes, the stride is 5, so 23 bytes
  // become 20, which is four rows.
  if (cut_short) {
    const uint64_t stride = tiff ? row_bytes : row_bytes + 1;
    data.resize(data.size() - data.size() % stride);
  }
  if (tiff) return undo_tiff(std::move(data), row_bytes, pixel_bytes);
  return undo_png(data, row_bytes, pixel_bytes);
}

}  // namespace KorExtract
