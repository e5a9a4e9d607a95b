// A page drawn to RGBA pixels through the page-services layer, for native callers and for
// Document.render_page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"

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

// Draws the page of the document in pdf_bytes when not empty, else in the file at path, with
// its annotations at scale on white, and keeps the window of clip (x0, y0, x1, y1 in page
// units from the top-left corner, corners in any order; null for the whole page). False with
// out reset and *error set (when error is not null) on failure; a page that cannot be drawn
// fails with "FPDF_RenderPageBitmap failed: " and the reason (MuPDF's, or the bound of one
// render that the page reached); a window beyond kMaxBitmapBytes, or a page whose sides at
// scale do not fit an int, fails with "FPDFBitmap_CreateEx failed: " naming the size, before
// any memory is asked for. A clip that leaves nothing of the page across an axis gives no
// pixels across it. Memory exhaustion (a request beyond MuPDF's allocation bound included)
// throws std::bad_alloc. The page is measured as the document core measures it
// (page_rect): the document is read by both, at every call.
__attribute__((visibility("default"))) bool RenderPdfPagePreview(
    const std::string& path, const std::vector<uint8_t>& pdf_bytes, int32_t page_index,
    float scale, const float* clip, PreviewImage& out, std::string* error);

// The same for a document of the core, read from the bytes it holds (document_pages.h), with
// the pixels written into memory the caller provides: sink(context, size) gives room for size
// bytes (rows of 4 x width) or null, which fails the call with "out of memory". The sizes go
// to out, whose samples stay empty. Only the window of clip is drawn. Document.render_page
// writes straight into its bytes object this way, without the copy through samples: 8.5
// against 10.4 ms a page for render_page over 60 pages of source2e.pdf (four alternating runs
// of each build).
using PixelSink = uint8_t* (*)(void* context, size_t size);
bool RenderDocumentPageInto(const std::shared_ptr<KorExtract::KorPdfDocument>& doc,
                            int32_t page_index, float scale, const float* clip, PixelSink sink,
                            void* context, PreviewImage& out, std::string* error);

// Whether the renderer is built in: always true. Starts nothing.
__attribute__((visibility("default"))) bool IsPdfiumPreviewEnabled();

}  // namespace korvane
