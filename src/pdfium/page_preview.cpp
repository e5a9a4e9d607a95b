#include "pdfium/page_preview.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "pdfium/document_pages.h"
#include "pdfium/fpdf.h"
#include "pdfium/pdfium_init.h"
#include "pdfium/pdfium_limits.h"

namespace korvane {
namespace {

struct BitmapDestroyer {
  void operator()(FPDF_BITMAP b) const { FPDFBitmap_Destroy(b); }
};

// round(scale x length), halves away from zero, at least 1.
float bitmap_side(float scale, float length) {
  return std::fmax(std::round(scale * length), 1.0f);
}

// A side as the refusal names it (a whole number): in full below 10^15, larger ones and
// infinity in C's %g form, whatever the locale.
std::string size_text(double value) {
  char text[32];
  const std::chars_format format =
      value < 1e15 ? std::chars_format::fixed : std::chars_format::general;
  const auto printed = std::to_chars(text, text + sizeof text, value, format, value < 1e15 ? 0 : 6);
  return std::string(text, printed.ptr);
}

// A bitmap of w x h pixels is refused, before any memory is asked for, where a side does not
// fit an int or its pixels take more than one bitmap may hold.
bool bitmap_fits(double w, double h) {
  return w <= INT_MAX && h <= INT_MAX &&
         w * h * 4 <= static_cast<double>(KvFpdf::kMaxBitmapBytes);
}

std::string bitmap_refused(double w, double h) {
  return "FPDFBitmap_CreateEx failed: a bitmap of " + size_text(w) + " x " + size_text(h) +
         " pixels, more than the " + std::to_string(KvFpdf::kMaxBitmapBytes) +
         " bytes of one bitmap";
}

// A clip coordinate limited to [0, limit]; a coordinate that is not a number counts as 0.
float clamp_clip(float value, float limit) {
  if (std::isnan(value) || value < 0) return 0;
  return value > limit ? limit : value;
}

struct Window {
  int x0, y0, x1, y1;
};

// The pixel window of the clip, within the W x H bitmap (sides given as floats, which may not
// fit an int). A clip that leaves nothing of the page across one axis (beyond an edge, or of
// no width there) gives no pixels across it, on every side alike; any other keeps at least one.
Window clip_window(const float* clip, float scale, float pw, float ph, float w, float h) {
  // Each edge lies in [0, W] or [0, H] before it becomes an int.
  auto edge = [](float value, float limit) {
    return static_cast<int>(value >= limit ? limit : value);
  };
  if (clip == nullptr) return {0, 0, edge(w, w), edge(h, h)};
  const float x0 = clamp_clip(clip[0], pw), y0 = clamp_clip(clip[1], ph);
  const float x1 = clamp_clip(clip[2], pw), y1 = clamp_clip(clip[3], ph);
  auto across = [&](float a, float b, float limit, int& lo, int& hi) {
    lo = edge(std::floor(std::fmin(a, b) * scale), limit);
    if (a == b) {
      hi = lo;
      return;
    }
    hi = edge(std::ceil(std::fmax(a, b) * scale), limit);
    if (hi <= lo) hi = edge(static_cast<float>(lo) + 1, limit);
  };
  Window win;
  across(x0, x1, w, win.x0, win.x1);
  across(y0, y1, h, win.y0, win.y1);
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

// A refusal of the library named by the call that failed: the library's code, then its
// reason when it gives one.
bool fail_with_code(PreviewImage& out, std::string* error, const char* call) {
  const std::string reason = KvFpdf_GetLastErrorText();
  return fail_in_library(out, error,
                         std::string(call) + " failed, error=" +
                             std::to_string(FPDF_GetLastError()) +
                             (reason.empty() ? "" : ": " + reason));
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
    return fail_with_code(out, error, "FPDF_LoadPage");
  }
  const float pw = FPDF_GetPageWidthF(page.get());
  const float ph = FPDF_GetPageHeightF(page.get());
  const float w = bitmap_side(scale, pw);
  const float h = bitmap_side(scale, ph);
  // The page's place is given in ints even where only a window of it is drawn.
  if (!(static_cast<double>(w) <= INT_MAX && static_cast<double>(h) <= INT_MAX)) {
    return fail(out, error, bitmap_refused(w, h));
  }
  // Only the window is drawn, straight into the caller's memory in the order it wants: the
  // page lands on the window shifted by its corner, and MuPDF draws nothing outside it.
  const Window win = clip_window(clip, scale, pw, ph, w, h);
  const int out_w = win.x1 - win.x0, out_h = win.y1 - win.y0;
  if (!bitmap_fits(out_w, out_h)) return fail(out, error, bitmap_refused(out_w, out_h));
  const size_t out_size = static_cast<size_t>(out_h) * static_cast<size_t>(out_w) * 4;
  uint8_t* dst = sink(context, out_size);
  if (dst == nullptr) return fail(out, error, "out of memory");
  if (out_w > 0 && out_h > 0) {
    std::unique_ptr<KvFpdfBitmap, BitmapDestroyer> bitmap(
        FPDFBitmap_CreateEx(out_w, out_h, KvFpdfBitmap_RGBA, dst, 4 * out_w));
    if (!bitmap) return fail(out, error, "FPDFBitmap_CreateEx failed");
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, out_w, out_h, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), -win.x0, -win.y0, static_cast<int>(w),
                          static_cast<int>(h), 0,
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
  if (!layer_doc) return fail_with_code(out, error, "FPDF_LoadDocument");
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
  if (!layer_doc) return fail_with_code(out, error, "FPDF_LoadDocument");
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
