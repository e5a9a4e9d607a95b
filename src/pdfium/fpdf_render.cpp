#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pdfium/fpdf_internal.h"
#include "pdfium/render_bounds.h"

namespace {

// User space to the bitmap: the page as shown onto the rectangle, turned clockwise by rotate
// quarter turns.
fz_matrix page_to_device(const KvFpdfPage* page, int start_x, int start_y, int size_x,
                         int size_y, int rotate) {
  const float w = page->width;
  const float h = page->height;
  fz_matrix m = page->user_to_shown;
  float turned_w = w, turned_h = h;
  switch (rotate & 3) {
    case 1:  // (x, y) -> (h - y, x)
      m = fz_concat(m, fz_make_matrix(0, 1, -1, 0, h, 0));
      turned_w = h, turned_h = w;
      break;
    case 2:
      m = fz_concat(m, fz_make_matrix(-1, 0, 0, -1, w, h));
      break;
    case 3:  // (x, y) -> (y, w - x)
      m = fz_concat(m, fz_make_matrix(0, -1, 1, 0, 0, w));
      turned_w = h, turned_h = w;
      break;
    default:
      break;
  }
  m = fz_concat(m, fz_scale(turned_w > 0 ? size_x / turned_w : 1.0f,
                            turned_h > 0 ? size_y / turned_h : 1.0f));
  return fz_concat(m, fz_translate(static_cast<float>(start_x), static_cast<float>(start_y)));
}

// True when every pixel of the row has alpha 255. Whole words are tested so that the loop
// vectorises: most rows of a page drawn over white stay opaque, and each costs one quick read
// per pass below instead of a test per pixel (with the vectorised copy of page_preview.cpp,
// bench/render_bench.py's source2e took 10% less time).
bool row_opaque(const unsigned char* row, int width) {
  uint32_t all = 0xFF000000u;
  for (int x = 0; x < width; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
    all &= pixel;
  }
  return (all & 0xFF000000u) == 0xFF000000u;
}

// MuPDF blends premultiplied pixels; a BGRA bitmap holds straight ones. Opaque pixels (the
// usual white page) are the same either way.
void premultiply(KvFpdfBitmap* bitmap) {
  for (int y = 0; y < bitmap->height; ++y) {
    unsigned char* p = bitmap->pixels + static_cast<size_t>(y) * bitmap->stride;
    if (row_opaque(p, bitmap->width)) continue;
    for (int x = 0; x < bitmap->width; ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255) continue;
      for (int i = 0; i < 3; ++i) p[i] = static_cast<unsigned char>((p[i] * a + 127) / 255);
    }
  }
}

void unpremultiply(KvFpdfBitmap* bitmap) {
  for (int y = 0; y < bitmap->height; ++y) {
    unsigned char* p = bitmap->pixels + static_cast<size_t>(y) * bitmap->stride;
    if (row_opaque(p, bitmap->width)) continue;
    for (int x = 0; x < bitmap->width; ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255 || a == 0) continue;
      for (int i = 0; i < 3; ++i) {
        p[i] = static_cast<unsigned char>(std::min(255u, (p[i] * 255u + a / 2) / a));
      }
    }
  }
}

// Every pixel's alpha to 255. Drawing over an opaque bitmap leaves it opaque, but MuPDF's
// blending of a transparency group rounds the alpha of anti-aliased edges to 254; the colour
// of such a pixel is already the colour over the opaque background (PyMuPDF's opaque pixmap
// holds the same values).
void make_opaque(KvFpdfBitmap* bitmap) {
  for (int y = 0; y < bitmap->height; ++y) {
    unsigned char* p = bitmap->pixels + static_cast<size_t>(y) * bitmap->stride;
    if (row_opaque(p, bitmap->width)) continue;
    for (int x = 0; x < bitmap->width; ++x) p[4 * x + 3] = 255;
  }
}

}  // namespace

void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                           int size_x, int size_y, int rotate, int flags) {
  if (bitmap == nullptr || page == nullptr || size_x <= 0 || size_y <= 0) {
    KvFpdf::set_last_error(FPDF_ERR_UNKNOWN, "no bitmap, no page or an empty rectangle");
    return;
  }
  // MuPDF draws into BGRA and RGBA only; the other formats are left as they are.
  const bool rgba = bitmap->format == KvFpdfBitmap_RGBA;
  if (bitmap->format != FPDFBitmap_BGRA && bitmap->format != FPDFBitmap_BGRA_Premul && !rgba) {
    KvFpdf::set_last_error(FPDF_ERR_UNKNOWN, "the bitmap's format has no alpha");
    return;
  }
  const fz_matrix device_ctm = page_to_device(page, start_x, start_y, size_x, size_y, rotate);
  const bool straight_alpha = bitmap->format == FPDFBitmap_BGRA || rgba;
  const bool with_annotations = (flags & FPDF_ANNOT) != 0;
  pdf_page* loaded = KvFpdf::drawable_page(page);
  if (loaded == nullptr) return;  // with the reason as the last error
  fz_page* drawn = &loaded->super;
  // A bitmap the layer filled opaque (the usual white page) is the same premultiplied, so the
  // pass would only read it: without it bench/render_bench.py's source2e took 3 to 4% less time.
  const bool opaque = bitmap->known_opaque || (flags & KV_RENDER_OPAQUE) != 0;
  if (straight_alpha && !opaque) premultiply(bitmap);
  bitmap->known_opaque = false;
  KvFpdf::RenderBudget budget;
  const int code = KvFpdf::guarded(page->document->ctx, [&](fz_context* ctx) {
    fz_colorspace* order = rgba ? fz_device_rgb(ctx) : fz_device_bgr(ctx);
    fz_pixmap* pixmap = fz_new_pixmap_with_data(ctx, order, bitmap->width, bitmap->height,
                                                nullptr, 1, bitmap->stride, bitmap->pixels);
    fz_device* draw = nullptr;
    fz_device* device = nullptr;
    fz_var(draw);
    fz_var(device);
    fz_try(ctx) {
      // MuPDF runs the page through its own reading of the page's boxes first; that is undone,
      // so that the page lands as this layer measures it.
      fz_matrix mupdf_page, undone;
      pdf_page_transform(ctx, loaded, nullptr, &mupdf_page);
      if (fz_try_invert_matrix(&undone, mupdf_page)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page's own transformation cannot be undone");
      }
      const fz_matrix ctm = fz_concat(undone, device_ctm);
      draw = fz_new_draw_device(ctx, fz_identity, pixmap);
      device = KvFpdf::new_bounded_device(ctx, draw, fz_pixmap_bbox(ctx, pixmap), &budget);
      if (with_annotations) {
        fz_run_page(ctx, drawn, device, ctm, nullptr);
      } else {
        fz_run_page_contents(ctx, drawn, device, ctm, nullptr);
      }
      fz_close_device(ctx, device);
    }
    fz_always(ctx) {
      fz_drop_device(ctx, device);
      fz_drop_device(ctx, draw);
      fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  // An opaque bitmap's pixels are the same premultiplied or not.
  if (opaque) {
    make_opaque(bitmap);
  } else if (straight_alpha) {
    unpremultiply(bitmap);
  }
  // A bound reached is the failure, whatever MuPDF made of the refused call.
  if (budget.reached != KvFpdf::RenderBound::none) {
    KvFpdf::set_last_error(FPDF_ERR_PAGE, KvFpdf::render_bound_text(budget.reached).c_str());
    return;
  }
  if (code != 0) {
    KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_PAGE);
    return;
  }
  KvFpdf::set_last_error(FPDF_ERR_SUCCESS);
}
