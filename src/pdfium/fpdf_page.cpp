#include <memory>
#include <new>

#include "pdfium/fpdf_internal.h"

using KvFpdf::guarded;
using KvFpdf::set_last_error;

KvFpdfPage::~KvFpdfPage() {
  objects.clear();
  if (page == nullptr) return;
  pdf_page* closing = page;
  guarded(document->ctx, [&](fz_context* ctx) { fz_drop_page(ctx, &closing->super); });
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (document == nullptr || page_index < 0) {
    set_last_error(FPDF_ERR_PAGE);
    return nullptr;
  }
  try {
    auto page = std::make_unique<KvFpdfPage>();
    page->document = document;
    KvFpdfPage* p = page.get();
    const int code = guarded(document->ctx, [&](fz_context* ctx) {
      if (page_index >= pdf_count_pages(ctx, document->doc)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "no such page");
      }
      p->page = pdf_load_page(ctx, document->doc, page_index);
      // MuPDF's bound is the crop box within the media box, turned by /Rotate.
      p->bounds = pdf_bound_page(ctx, p->page);
    });
    if (code != 0) {
      set_last_error(FPDF_ERR_PAGE);
      return nullptr;
    }
    return page.release();
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_UNKNOWN);
    return nullptr;
  }
}

void FPDF_ClosePage(FPDF_PAGE page) { delete page; }

float FPDF_GetPageWidthF(FPDF_PAGE page) {
  return page == nullptr ? 0.0f : page->bounds.x1 - page->bounds.x0;
}

float FPDF_GetPageHeightF(FPDF_PAGE page) {
  return page == nullptr ? 0.0f : page->bounds.y1 - page->bounds.y0;
}
