#include <memory>
#include <new>

#include "pdfium/fpdf_internal.h"

using KvFpdf::guarded;
using KvFpdf::set_last_error;

KvFpdfPage::~KvFpdfPage() {
  objects.clear();
  pdf_page* closing = page;
  pdf_obj* dict = obj;
  guarded(document->ctx, [&](fz_context* ctx) {
    if (closing != nullptr) fz_drop_page(ctx, &closing->super);
    pdf_drop_obj(ctx, dict);
  });
}

pdf_page* KvFpdf::drawable_page(KvFpdfPage* page) {
  if (page->page == nullptr) {
    guarded(page->document->ctx, [&](fz_context* ctx) {
      page->page = pdf_load_page(ctx, page->document->doc, page->index);
    });
  }
  return page->page;
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (document == nullptr || page_index < 0) {
    set_last_error(FPDF_ERR_PAGE);
    return nullptr;
  }
  try {
    auto page = std::make_unique<KvFpdfPage>();
    page->document = document;
    page->index = page_index;
    KvFpdfPage* p = page.get();
    const int code = guarded(document->ctx, [&](fz_context* ctx) {
      if (page_index >= pdf_count_pages(ctx, document->doc)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "no such page");
      }
      p->obj = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, document->doc, page_index));
      if (!pdf_is_dict(ctx, p->obj)) fz_throw(ctx, FZ_ERROR_GENERIC, "page is no dictionary");
      // The visible box: the crop box within the media box, turned by /Rotate.
      fz_rect box;
      fz_matrix ctm;
      pdf_page_obj_transform(ctx, p->obj, &box, &ctm);
      p->bounds = fz_transform_rect(box, ctm);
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
