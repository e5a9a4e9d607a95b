#include <memory>
#include <new>

#include "fonts/display_matrix.h"
#include "fonts/page_geometry.h"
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

// A box of the page dictionary or its ancestors, when it is four numbers (each maybe given by
// reference).
bool read_box(fz_context* ctx, pdf_obj* page, pdf_obj* key, KorExtract::Rect& box) {
  pdf_obj* array = pdf_dict_get_inheritable(ctx, page, key);
  if (pdf_array_len(ctx, array) < 4) return false;
  float values[4];
  for (int i = 0; i < 4; ++i) {
    pdf_obj* value = pdf_array_get(ctx, array, i);
    if (!pdf_is_number(ctx, value)) return false;
    values[i] = pdf_to_real(ctx, value);
  }
  box = KorExtract::Rect{values[0], values[1], values[2], values[3]};
  return true;
}

// The page's geometry as the layer reads it, with the document core's rules for boxes that
// cannot bound a page (page_geometry.h).
KorExtract::PageGeometry read_geometry(fz_context* ctx, pdf_obj* page) {
  KorExtract::PageGeometry geometry;
  KorExtract::Rect box;
  if (read_box(ctx, page, PDF_NAME(MediaBox), box) && KorExtract::usable_page_box(box)) {
    geometry.media_box = box;
  }
  geometry.crop_box = geometry.media_box;
  if (read_box(ctx, page, PDF_NAME(CropBox), box) && KorExtract::usable_page_box(box)) {
    geometry.crop_box = box;
  }
  geometry.rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
  return geometry;
}

}  // namespace

void KvFpdf::set_page_geometry(KvFpdfPage* page, const KorExtract::PageGeometry& geometry) {
  page->geometry = geometry;
  // The page as the page outputs show it (display_matrix.h), with exact quarter turns: a
  // matrix that is not exactly rectilinear takes MuPDF off its axis-aligned paths.
  const KorExtract::Rect v = KorExtract::visible_box(geometry);
  const float w = v.x1 - v.x0, h = v.y1 - v.y0;
  const int turns = KorExtract::quarter_turns(geometry.rotate);
  switch (turns) {
    case 1:
      page->user_to_shown = fz_make_matrix(0, 1, 1, 0, -v.y0, -v.x0);
      break;
    case 2:
      page->user_to_shown = fz_make_matrix(-1, 0, 0, 1, v.x1, -v.y0);
      break;
    case 3:
      page->user_to_shown = fz_make_matrix(0, -1, -1, 0, v.y1, v.x1);
      break;
    default:
      page->user_to_shown = fz_make_matrix(1, 0, 0, -1, -v.x0, v.y1);
      break;
  }
  page->width = turns % 2 == 0 ? w : h;
  page->height = turns % 2 == 0 ? h : w;
}

pdf_page* KvFpdf::drawable_page(KvFpdfPage* page) {
  if (page->page != nullptr) return page->page;
  KvFpdfDocument* document = page->document;
  // Loading a page resolves the destination of every link on it, which drawing never uses:
  // on a book full of links that is a fifth of the time of rendering it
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
      KvFpdf::set_page_geometry(p, read_geometry(ctx, p->obj));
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

float FPDF_GetPageWidthF(FPDF_PAGE page) { return page == nullptr ? 0.0f : page->width; }

float FPDF_GetPageHeightF(FPDF_PAGE page) { return page == nullptr ? 0.0f : page->height; }

void KvFpdfPage_SetGeometry(FPDF_PAGE page, const KorExtract::PageGeometry& geometry) {
  if (page != nullptr) KvFpdf::set_page_geometry(page, geometry);
}

KorExtract::PageGeometry KvFpdfPage_GetGeometry(FPDF_PAGE page) {
  return page == nullptr ? KorExtract::PageGeometry() : page->geometry;
}

int KvFpdfPage_GetObjectNumber(FPDF_PAGE page) {
  if (page == nullptr) return 0;
  int number = 0;
  KvFpdf::guarded(page->document->ctx,
                  [&](fz_context* ctx) { number = pdf_to_num(ctx, page->obj); });
  return number;
}
