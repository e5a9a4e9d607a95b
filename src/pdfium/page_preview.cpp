#include "pdfium/page_preview.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "pdfium/document_pages.h"
#include "pdfium/fpdf.h"
#include "pdfium/pdfium_init.h"

namespace korvane {
namespace {

struct BitmapDestroyer {
  void operator()(FPDF_BITMAP b) const { FPDFBitmap_Destroy(b); }
};

// round(scale x length), halves away from zero, at least 1; -1 when it does not fit an int.
int bitmap_side(float scale, float length) {
  const float scaled = std::round(scale * length);
  if (!(scaled < static_cast<float>(INT_MAX))) return -1;
  return scaled < 1.0f ? 1 : static_cast<int>(scaled);
}

// A clip coordinate limited to [0, limit]; a coordinate that is not a number counts as 0.
float clamp_clip(float value, float limit) {
  if (std::isnan(value) || value < 0) return 0;
  return value > limit ? limit : value;
}

struct Window {
  int x0, y0, x1, y1;
};

// The pixel window of the clip, within the W x H bitmap.
Window clip_window(const float* clip, float scale, float pw, float ph, int w, int h) {
  if (clip == nullptr) return {0, 0, w, h};
  const float x0 = clamp_clip(clip[0], pw), y0 = clamp_clip(clip[1], ph);
  const float x1 = clamp_clip(clip[2], pw), y1 = clamp_clip(clip[3], ph);
  const float xmin = std::fmin(x0, x1) * scale, xmax = std::fmax(x0, x1) * scale;
  const float ymin = std::fmin(y0, y1) * scale, ymax = std::fmax(y0, y1) * scale;
  // Each edge lies in [0, W] or [0, H] before it becomes an int.
  auto edge = [](float value, int limit) {
    return value >= static_cast<float>(limit) ? limit : static_cast<int>(value);
  };
  Window win;
  win.x0 = edge(std::floor(xmin), w);
  win.y0 = edge(std::floor(ymin), h);
  win.x1 = edge(std::ceil(xmax), w);
  win.y1 = edge(std::ceil(ymax), h);
  if (win.x1 <= win.x0) win.x1 = win.x0 + 1 > w ? w : win.x0 + 1;
  if (win.y1 <= win.y0) win.y1 = win.y0 + 1 > h ? h : win.y0 + 1;
  return win;
}

// The PixelSink of RenderPdfPagePreview: the samples vector behind context.
uint8_t* into_samples(void* context, size_t size) {
  auto* samples = static_cast<std::vector<uint8_t>*>(context);
  try {
    samples->resize(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // A zero-size window still needs a pointer that is not null.
  static uint8_t empty;
  return samples->empty() ? &empty : samples->data();
}

bool fail(PreviewImage& out, std::string* error, const std::string& text) {
  out = PreviewImage();
  if (error != nullptr) *error = text;
  return false;
}

// A failure of the library as the renderer reports it: memory exhaustion is thrown, anything
// else becomes the text.
bool fail_in_library(PreviewImage& out, std::string* error, const std::string& text) {
  out = PreviewImage();
  if (FPDF_GetLastError() == FPDF_ERR_MEMORY) throw std::bad_alloc();
  return fail(out, error, text);
}

// Draws the window of the page onto white and converts it into the sink's memory.
bool draw_page_into(FPDF_DOCUMENT layer_doc, KorExtract::KorPdfDocument& doc,
                    int32_t page_index, float scale, const float* clip, PixelSink sink,
                    void* context, PreviewImage& out, std::string* error) {
  if (page_index < 0 || static_cast<size_t>(page_index) >= doc.count_pages()) {
    return fail(out, error, kPageIndexOutOfRange);
  }
  const LayerPage page = LoadCorePage(layer_doc, doc, page_index);
  if (!page) {
    // The code alone would not say which of the page's readings failed.
    const std::string reason = KvFpdf_GetLastErrorText();
    return fail_in_library(out, error,
                           "FPDF_LoadPage failed, error=" + std::to_string(FPDF_GetLastError()) +
                               (reason.empty() ? "" : ": " + reason));
  }
  const float pw = FPDF_GetPageWidthF(page.get());
  const float ph = FPDF_GetPageHeightF(page.get());
  const int w = bitmap_side(scale, pw);
  const int h = bitmap_side(scale, ph);
  if (w <= 0 || h <= 0) return fail(out, error, "FPDFBitmap_CreateEx failed");
  // Only the window is drawn, straight into the caller's memory in the order it wants: the
  // page lands on the window shifted by its corner, and MuPDF draws nothing outside it.
  const Window win = clip_window(clip, scale, pw, ph, w, h);
  const int out_w = win.x1 - win.x0, out_h = win.y1 - win.y0;
  const size_t out_size = static_cast<size_t>(out_h) * static_cast<size_t>(out_w) * 4;
  uint8_t* dst = sink(context, out_size);
  if (dst == nullptr) return fail(out, error, "out of memory");
  if (out_w > 0 && out_h > 0) {
    std::unique_ptr<KvFpdfBitmap, BitmapDestroyer> bitmap(
        FPDFBitmap_CreateEx(out_w, out_h, KvFpdfBitmap_RGBA, dst, 4 * out_w));
    if (!bitmap) return fail(out, error, "FPDFBitmap_CreateEx failed");
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, out_w, out_h, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), -win.x0, -win.y0, w, h, 0,
                          FPDF_ANNOT | FPDF_NO_CATCH | KV_RENDER_OPAQUE);
    // A page that could not be drawn is a failure, never the white page it started as.
    if (FPDF_GetLastError() != FPDF_ERR_SUCCESS) {
      return fail_in_library(
          out, error, std::string("FPDF_RenderPageBitmap failed: ") + KvFpdf_GetLastErrorText());
    }
  }
  out.width = out_w;
  out.height = out_h;
  out.stride = 4 * out_w;
  out.channels = 4;
  return true;
}

}  // namespace

bool RenderDocumentPageInto(const std::shared_ptr<KorExtract::KorPdfDocument>& doc,
                            int32_t page_index, float scale, const float* clip, PixelSink sink,
                            void* context, PreviewImage& out, std::string* error) {
  out = PreviewImage();
  if (!(scale > 0)) return fail(out, error, "scale must be > 0");
  if (!pdfium_preview_start()) return fail(out, error, "FPDF_InitLibrary failed");
  const LayerDocument layer_doc = OpenCoreDocument(doc);
  if (!layer_doc) {
    return fail_in_library(out, error,
                           "FPDF_LoadDocument failed, error=" + std::to_string(FPDF_GetLastError()));
  }
  return draw_page_into(layer_doc.get(), *doc, page_index, scale, clip, sink, context, out,
                        error);
}

bool RenderPdfPagePreview(const std::string& path, const std::vector<uint8_t>& pdf_bytes,
                          int32_t page_index, float scale, const float* clip,
                          PreviewImage& out, std::string* error) {
  out = PreviewImage();
  if (!(scale > 0)) return fail(out, error, "scale must be > 0");
  if (!pdfium_preview_start()) return fail(out, error, "FPDF_InitLibrary failed");
  const std::shared_ptr<KorExtract::KorPdfDocument> doc =
      pdf_bytes.empty() ? KorExtract::KorPdfDocument::open(path)
                        : KorExtract::KorPdfDocument::open_from_memory(pdf_bytes);
  if (!doc) {
    return fail(out, error,
                "FPDF_LoadDocument failed, error=" +
                    std::to_string(pdf_bytes.empty() ? FPDF_ERR_FILE : FPDF_ERR_FORMAT));
  }
  // The layer's own copy of the bytes: a document kept for reopening is then found again by
  // the next call for the same bytes, where the core document of this call is gone.
  const LayerDocument layer_doc(FPDF_LoadMemDocument64(doc->data, doc->size, nullptr));
  if (!layer_doc) {
    return fail_in_library(out, error,
                           "FPDF_LoadDocument failed, error=" + std::to_string(FPDF_GetLastError()));
  }
  std::vector<uint8_t> samples;
  PreviewImage image;
  if (!draw_page_into(layer_doc.get(), *doc, page_index, scale, clip, into_samples, &samples,
                      image, error)) {
    out = PreviewImage();
    return false;
  }
  out = std::move(image);
  out.samples = std::move(samples);
  return true;
}

bool IsPdfiumPreviewEnabled() { return true; }

}  // namespace korvane
