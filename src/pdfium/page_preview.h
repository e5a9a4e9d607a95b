// A page drawn to RGBA pixels through the page-services layer, for native callers and for
// Document.render_page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

struct PreviewImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // 4 x width
  int32_t channels = 4;
  std::vector<uint8_t> samples;  // rows top to bottom, R G B A
};

// The failure text of a page index outside the document as the renderer reads it.
inline constexpr char kPageIndexOutOfRange[] = "page_index out of range";

// Opens the document anew (from pdf_bytes when not empty, else from path), draws the page
// with its annotations at scale on white, and keeps the window of clip (x0, y0, x1, y1 in page
// units from the top-left corner, corners in any order; null for the whole page). False with
// out reset and *error set (when error is not null) on failure; a page that cannot be drawn
// fails with "FPDF_RenderPageBitmap failed: " and MuPDF's message. Memory exhaustion (a
// request beyond MuPDF's allocation bound included) throws std::bad_alloc.
__attribute__((visibility("default"))) bool RenderPdfPagePreview(
    const std::string& path, const std::vector<uint8_t>& pdf_bytes, int32_t page_index,
    float scale, const float* clip, PreviewImage& out, std::string* error);

// The same with the pixels written into memory the caller provides: sink(context, size) gives
// room for size bytes (rows of 4 x width) or null, which fails the call with "out of memory".
// The sizes go to out, whose samples stay empty. Document.render_page writes straight into
// its bytes object this way, without the copy through samples: 8.5 against 10.4 ms a page
// for render_page over 60 pages of source2e.pdf (four alternating runs of each build).
using PixelSink = uint8_t* (*)(void* context, size_t size);
bool RenderPdfPagePreviewInto(const std::string& path, const std::vector<uint8_t>& pdf_bytes,
                              int32_t page_index, float scale, const float* clip,
                              PixelSink sink, void* context, PreviewImage& out,
                              std::string* error);

// Whether the renderer is built in: always true. Starts nothing.
__attribute__((visibility("default"))) bool IsPdfiumPreviewEnabled();

}  // namespace korvane
