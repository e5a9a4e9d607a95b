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

namespace {

// The page's /Annots value, kept, when every annotation in it is a link without an appearance
// stream: MuPDF draws none of those. Null otherwise.
pdf_obj* links_only_annots(fz_context* ctx, pdf_obj* page) {
  pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
  if (!pdf_is_array(ctx, annots)) return nullptr;
  const int count = pdf_array_len(ctx, annots);
  for (int i = 0; i < count; ++i) {
    pdf_obj* annot = pdf_array_get(ctx, annots, i);
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link)) ||
        pdf_dict_get(ctx, annot, PDF_NAME(AP)) != nullptr) {
      return nullptr;
    }
  }
  return pdf_keep_obj(ctx, annots);
}

}  // namespace

pdf_page* KvFpdf::drawable_page(KvFpdfPage* page) {
  if (page->page != nullptr) return page->page;
  KvFpdfDocument* document = page->document;
  // Loading a page resolves the destination of every link on it, which drawing never uses:
  // on a book full of links that was a fifth of the time of rendering it
  // (bench/render_bench.py's source2e). A page whose annotations are all links that draw
  // nothing is loaded with its /Annots out of sight for that moment. The document counts as
  // changed from before the entry is taken away until it is back in place, so that a failure
  // on the way never leaves it to be kept for reopening.
  const bool was_modified = document->modified;
  bool restored = true;
  int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_obj* annots = links_only_annots(ctx, page->obj);
    if (annots == nullptr) return;
    document->modified = true;
    restored = false;
    fz_try(ctx) {
      pdf_dict_del(ctx, page->obj, PDF_NAME(Annots));
      page->page = pdf_load_page(ctx, document->doc, page->index);
    }
    fz_always(ctx) {
      fz_try(ctx) {
        pdf_dict_put(ctx, page->obj, PDF_NAME(Annots), annots);
        restored = true;
      }
      fz_catch(ctx) {}
      pdf_drop_obj(ctx, annots);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (restored) document->modified = was_modified;
  if (page->page == nullptr) {
    code = guarded(document->ctx, [&](fz_context* ctx) {
      page->page = pdf_load_page(ctx, document->doc, page->index);
    });
  }
  if (page->page == nullptr) KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_PAGE);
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
      KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_PAGE);
      return nullptr;
    }
    set_last_error(FPDF_ERR_SUCCESS);
    return page.release();
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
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
