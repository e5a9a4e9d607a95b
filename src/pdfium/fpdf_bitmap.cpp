/*
 * Creates, frees, queries and fills pixel bitmaps in five formats of one, three or four bytes a
 * pixel. FPDFBitmap_CreateEx either wraps the caller's memory at the caller's stride or allocates
 * zeroed rows padded to 16 bytes, and the bitmap owns only what it allocated. FillRect writes one
 * color converted to the bitmap's byte order. FillRect and GetBuffer share the known_opaque flag:
 * it is set only by an opaque fill of a whole owned alpha bitmap, and cleared by a translucent
 * fill or once the raw buffer is handed out.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "pdfium/fpdf_internal.h"
#include "pdfium/pdfium_limits.h"

namespace {

// Zero marks an unknown format, which CreateEx refuses and FillRect's loops would then skip.
int bytes_per_pixel(int format) {
  switch (format) {
    case FPDFBitmap_Gray: return 1;
    case FPDFBitmap_BGR: return 3;
    case FPDFBitmap_BGRx:
    case FPDFBitmap_BGRA:
    case FPDFBitmap_BGRA_Premul:
    case KvFpdfBitmap_RGBA: return 4;
    default: return 0;
  }
}

// Rows start on 16-byte boundaries, so a row is often longer than its pixels: readers must go
// by the stride.
constexpr int64_t kRowAlignment = 16;

}  // namespace

FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan,
                                int stride) {
  const int bpp = bytes_per_pixel(format);
  if (width <= 0 || height <= 0 || bpp == 0) return nullptr;
  const int64_t row_bytes = int64_t{width} * bpp;
  int64_t row_stride = stride;
  if (first_scan == nullptr) {
    // The caller's stride is ignored when allocating. For example, width 5 in BGR gives 15 bytes,
    // rounded to 16; width 6 gives 18, rounded to 32.
    row_stride = (row_bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  } else if (row_stride < row_bytes) {
    return nullptr;
  }
  // The stride is stored as an int, so a larger one is refused here rather than truncated later.
  if (row_stride > INT32_MAX) return nullptr;
  // Unsigned 64-bit so that height times stride cannot wrap before it is held against the byte
  // limit.
  const uint64_t total = static_cast<uint64_t>(row_stride) * static_cast<uint64_t>(height);
  if (total > KvFpdf::kMaxBitmapBytes) return nullptr;
  auto bitmap = std::unique_ptr<KvFpdfBitmap>(new (std::nothrow) KvFpdfBitmap);
  if (!bitmap) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->format = format;
  bitmap->stride = static_cast<int>(row_stride);
  if (first_scan != nullptr) {
    // Memory the caller passes is not put in owned, so deleting the bitmap leaves it to the
    // caller.
    bitmap->pixels = static_cast<unsigned char*>(first_scan);
  } else {
    // Zeroed: a new bitmap is transparent black until filled.
    auto* pixels = static_cast<unsigned char*>(std::calloc(total, 1));
    if (pixels == nullptr) return nullptr;
    bitmap->owned = std::unique_ptr<unsigned char, KvFpdf::FreePixels>(pixels);
    bitmap->pixels = bitmap->owned.get();
  }
  return bitmap.release();
}

void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
  if (bitmap == nullptr) return;
  delete bitmap;
}

void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) {
  if (bitmap == nullptr) return nullptr;
  bitmap->known_opaque = false;  // the caller may write any pixel from now on
  return bitmap->pixels;
}
int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap) { return bitmap == nullptr ? 0 : bitmap->width; }
int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap) { return bitmap == nullptr ? 0 : bitmap->height; }
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) { return bitmap == nullptr ? 0 : bitmap->stride; }
int FPDFBitmap_GetFormat(FPDF_BITMAP bitmap) { return bitmap == nullptr ? 0 : bitmap->format; }

FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                              FPDF_DWORD color) {
  if (bitmap == nullptr) return 0;
  // Cut to the bitmap in 64 bits: left + width may not fit an int.
  const int64_t x0 = std::max<int64_t>(left, 0);
  const int64_t y0 = std::max<int64_t>(top, 0);
  // For example, left -10 and width 30 on a 15-pixel-wide bitmap gives x0 0 and x1 15.
  const int64_t x1 = std::min<int64_t>(int64_t{left} + width, bitmap->width);
  const int64_t y1 = std::min<int64_t>(int64_t{top} + height, bitmap->height);
  if (x0 >= x1 || y0 >= y1) return 1;
  const unsigned char a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF,
                      b = color & 0xFF;
  unsigned char pixel[4] = {b, g, r, a};
  int bpp = bytes_per_pixel(bitmap->format);
  if (bitmap->format == FPDFBitmap_Gray) {
    // The weights sum to 256, so white stays 255: (255*256+128)>>8 is 255.
    pixel[0] = static_cast<unsigned char>((r * 77 + g * 151 + b * 28 + 128) >> 8);
  } else if (bitmap->format == FPDFBitmap_BGRA_Premul) {
    // Premultiplied channels are rounded: alpha 128 with a channel of 255 gives (255*128+127)/255,
    // which is 128.
    for (int i = 0; i < 3; ++i) pixel[i] = static_cast<unsigned char>((pixel[i] * a + 127) / 255);
  } else if (bitmap->format == FPDFBitmap_BGRx) {
    pixel[3] = 0xFF;
  } else if (bitmap->format == KvFpdfBitmap_RGBA) {
    std::swap(pixel[0], pixel[2]);
  }
  const bool alpha_format = bitmap->format == FPDFBitmap_BGRA ||
                            bitmap->format == FPDFBitmap_BGRA_Premul ||
                            bitmap->format == KvFpdfBitmap_RGBA;
  const bool whole = x0 == 0 && y0 == 0 && x1 == bitmap->width && y1 == bitmap->height;
  if (alpha_format && a != 255) {
    bitmap->known_opaque = false;
  } else if (alpha_format && whole && bitmap->owned) {
    bitmap->known_opaque = true;
  }
  bool one_byte = true;
  // True when every byte of the converted pixel is equal, such as opaque white in BGRA, and always
  // for gray.
  for (int i = 1; i < bpp; ++i) one_byte = one_byte && pixel[i] == pixel[0];
  for (int64_t y = y0; y < y1; ++y) {
    if (one_byte) {  // white or black: one memset a row
      std::memset(bitmap->pixels + y * bitmap->stride + x0 * bpp, pixel[0], (x1 - x0) * bpp);
      continue;
    }
    unsigned char* row = bitmap->pixels + y * bitmap->stride + x0 * bpp;
    for (int64_t x = x0; x < x1; ++x, row += bpp) std::memcpy(row, pixel, bpp);
  }
  return 1;
}
