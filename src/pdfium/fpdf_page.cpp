#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <new>

#include "fonts/display_matrix.h"
#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdfium/fpdf_internal.h"
#include "pdfium/page_tree.h"

using KvFpdf::guarded;
using KvFpdf::set_last_error;

KvFpdfPage::~KvFpdfPage() {
  objects.clear();
  pdf_page* closing = page;
  pdf_obj* dict = obj;
  pdf_obj* user_unit = user_unit_set_aside;
  guarded(document->ctx, [&](fz_context* ctx) {
    if (closing != nullptr) fz_drop_page(ctx, &closing->super);
    if (user_unit != nullptr) pdf_dict_put(ctx, dict, PDF_NAME(UserUnit), user_unit);
  });
  guarded(document->ctx, [&](fz_context* ctx) {
    pdf_drop_obj(ctx, user_unit);
    pdf_drop_obj(ctx, dict);
  });
}

namespace {

// The /Rotate value that the document core takes for none.
constexpr int kRotateAbsent = -999;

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

// A box of one node under its exact key, when it is four numbers (each maybe given by
// reference) that can bound a page.
bool read_box(fz_context* ctx, pdf_obj* node, pdf_obj* key, KorExtract::Rect& box) {
  pdf_obj* array = pdf_dict_get(ctx, node, key);
  if (pdf_array_len(ctx, array) < 4) return false;
  float values[4];
  for (int i = 0; i < 4; ++i) {
    pdf_obj* value = pdf_array_get(ctx, array, i);
    if (!pdf_is_number(ctx, value)) return false;
    values[i] = pdf_to_real(ctx, value);
  }
  box = KorExtract::Rect{values[0], values[1], values[2], values[3]};
  return KorExtract::usable_page_box(box);
}

// What one node gives of the inherited values, as the document core reads its own nodes.
KorExtract::PageNodeAttributes read_node(fz_context* ctx, pdf_obj* node) {
  KorExtract::PageNodeAttributes a;
  a.has_crop = read_box(ctx, node, PDF_NAME(CropBox), a.crop);
  a.has_media = read_box(ctx, node, PDF_NAME(MediaBox), a.media);
  pdf_obj* rotate = pdf_dict_get(ctx, node, PDF_NAME(Rotate));
  if (pdf_is_number(ctx, rotate) && pdf_to_int(ctx, rotate) != kRotateAbsent) {
    a.rotate = pdf_to_int(ctx, rotate);
    a.has_rotate = true;
  }
  return a;
}

// Takes the page's own /UserUnit off its dictionary when MuPDF's transformation of the page,
// which applies it, cannot be undone: MuPDF scales by a /UserUnit of 0 to nothing. The layer
// does not apply /UserUnit (it measures a page by its geometry and undoes MuPDF's own
// transformation while drawing), so the entry is set aside for as long as the page lives.
void set_user_unit_aside(fz_context* ctx, KvFpdfPage* page) {
  pdf_obj* user_unit = pdf_dict_get(ctx, page->obj, PDF_NAME(UserUnit));
  if (user_unit == nullptr || page->user_unit_set_aside != nullptr) return;
  fz_rect box;
  fz_matrix transform, inverse;
  pdf_page_obj_transform(ctx, page->obj, &box, &transform);
  if (!fz_try_invert_matrix(&inverse, transform)) return;
  // The page's dictionary no longer reads as its bytes do.
  page->document->modified = true;
  page->user_unit_set_aside = pdf_keep_obj(ctx, user_unit);
  pdf_dict_del(ctx, page->obj, PDF_NAME(UserUnit));
}

// The page's geometry by the document core's rule of inheritance (page_geometry.h), over the
// layer's own objects: for pages of documents the core has not read (the editor's).
KorExtract::PageGeometry read_geometry(fz_context* ctx, pdf_obj* page) {
  KorExtract::InheritedGeometry geometry;
  int seen[KorExtract::limits::kMaxPageParentDepth + 1];
  int seen_count = 0;
  pdf_obj* node = page;
  for (int depth = 0; pdf_is_dict(ctx, node) && depth <= KorExtract::limits::kMaxPageParentDepth;
       ++depth) {
    const int num = pdf_to_num(ctx, node);
    if (num > 0) {
      if (std::find(seen, seen + seen_count, num) != seen + seen_count) break;
      seen[seen_count++] = num;
    }
    if (geometry.take(read_node(ctx, node))) break;
    node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
  }
  return geometry.result();
}

// MuPDF's page for page_obj. MuPDF loads pages by index through the /Count of the file's tree,
// which need not lead where the walk found the page (a node that claims /Count 0, a tree that
// loops, a page named twice): for the load, the catalog's /Pages is a node holding this one
// page. MuPDF keeps open pages by index, so the loaded page gets an index no load asks for.
// restored is false when the catalog could not be put back as it was.
pdf_page* load_page_of(fz_context* ctx, pdf_document* doc, pdf_obj* page_obj, bool& restored) {
  // A page map of MuPDF's own would be used instead of the tree.
  if (doc->fwd_page_map != nullptr) fz_throw(ctx, FZ_ERROR_GENERIC, "the page map is in use");
  pdf_obj* trailer = pdf_trailer(ctx, doc);
  pdf_obj* catalog = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
  const bool has_catalog = pdf_is_dict(ctx, catalog);
  // Without a catalog (pages found without a page tree), a catalog of the moment stands in.
  pdf_obj* holder = has_catalog ? catalog : trailer;
  pdf_obj* key = has_catalog ? PDF_NAME(Pages) : PDF_NAME(Root);
  pdf_obj* kept = pdf_keep_obj(ctx, pdf_dict_get(ctx, holder, key));
  pdf_obj* node = nullptr;
  pdf_page* loaded = nullptr;
  fz_var(node);
  fz_var(loaded);
  fz_try(ctx) {
    node = pdf_new_dict(ctx, doc, 3);
    pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
    pdf_dict_put_int(ctx, node, PDF_NAME(Count), 1);
    pdf_array_push(ctx, pdf_dict_put_array(ctx, node, PDF_NAME(Kids), 1), page_obj);
    restored = false;
    if (has_catalog) {
      pdf_dict_put(ctx, catalog, PDF_NAME(Pages), node);
    } else {
      pdf_obj* stand_in = pdf_dict_put_dict(ctx, trailer, PDF_NAME(Root), 2);
      pdf_dict_put(ctx, stand_in, PDF_NAME(Pages), node);
    }
    loaded = pdf_load_page(ctx, doc, 0);
    if (pdf_resolve_indirect(ctx, loaded->obj) != pdf_resolve_indirect(ctx, page_obj)) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "MuPDF loaded another page than the one asked for");
    }
    loaded->super.number = -1;
  }
  fz_always(ctx) {
    if (!restored) {
      fz_try(ctx) {
        if (kept != nullptr) {
          pdf_dict_put(ctx, holder, key, kept);
        } else {
          pdf_dict_del(ctx, holder, key);
        }
        restored = true;
      }
      fz_catch(ctx) {}
    }
    pdf_drop_obj(ctx, kept);
    pdf_drop_obj(ctx, node);
  }
  fz_catch(ctx) {
    if (loaded != nullptr) fz_drop_page(ctx, &loaded->super);
    fz_rethrow(ctx);
  }
  return loaded;
}

// The page of page_index in the walk of doc's page tree; throws when there is none.
pdf_obj* walked_page(fz_context* ctx, pdf_document* doc, int page_index, KvFpdf::PageTree& tree) {
  tree.wanted = static_cast<size_t>(page_index) + 1;
  KvFpdf::walk_page_tree(ctx, doc, false, tree);
  if (tree.out_of_memory) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory walking the page tree");
  if (tree.pages.size() <= static_cast<size_t>(page_index)) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "no page %d in the page tree, which holds %d",
             page_index, static_cast<int>(tree.pages.size()));
  }
  return tree.pages[static_cast<size_t>(page_index)].page;
}

// The kid at place listed among the references and dictionaries of kids, as the document
// core lists them.
pdf_obj* listed_kid(fz_context* ctx, pdf_obj* kids, int place) {
  const int count = pdf_array_len(ctx, kids);
  int listed = 0;
  for (int i = 0; i < count; ++i) {
    pdf_obj* kid = pdf_array_get(ctx, kids, i);
    if (!pdf_is_indirect(ctx, kid) && !pdf_is_dict(ctx, kid)) continue;
    if (listed++ == place) return kid;
  }
  return nullptr;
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

pdf_obj* KvFpdf::new_content_page(fz_context* ctx, pdf_document* doc,
                                  const KorExtract::PageGeometry& geometry, int content_id) {
  pdf_obj* page = pdf_new_dict(ctx, doc, 4);
  fz_try(ctx) {
    pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
    pdf_dict_put_rect(ctx, page, PDF_NAME(MediaBox),
                      fz_make_rect(geometry.media_box.x0, geometry.media_box.y0,
                                   geometry.media_box.x1, geometry.media_box.y1));
    pdf_dict_put_drop(ctx, page, PDF_NAME(Contents), pdf_new_indirect(ctx, doc, content_id, 0));
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, page);
    fz_rethrow(ctx);
  }
  return page;
}

pdf_page* KvFpdf::drawable_page(KvFpdfPage* page) {
  if (page->page != nullptr) return page->page;
  KvFpdfDocument* document = page->document;
  // Loading a page resolves the destination of every link on it, which drawing never uses:
  // on a book full of links that is a fifth of the time of rendering it
  // (bench/render_bench.py's source2e). A page whose annotations are all links that draw
  // nothing is loaded with its /Annots out of sight for that moment. The document counts as
  // changed from before anything is taken away until everything is back in place, so that a
  // failure on the way never leaves it to be kept for reopening.
  const bool was_modified = document->modified;
  document->modified = true;
  bool annots_restored = true, catalog_restored = true;
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    set_user_unit_aside(ctx, page);
    pdf_obj* annots = links_only_annots(ctx, page->obj);
    fz_try(ctx) {
      if (annots != nullptr) {
        annots_restored = false;
        pdf_dict_del(ctx, page->obj, PDF_NAME(Annots));
      }
      page->page = load_page_of(ctx, document->doc, page->obj, catalog_restored);
    }
    fz_always(ctx) {
      if (annots != nullptr) {
        fz_try(ctx) {
          pdf_dict_put(ctx, page->obj, PDF_NAME(Annots), annots);
          annots_restored = true;
        }
        fz_catch(ctx) {}
        pdf_drop_obj(ctx, annots);
      }
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    // Putting the entries back is a change of the document, which drops the appearances MuPDF
    // made for annotations that have none (it keeps them apart from the document only while
    // nothing changes): they are made again for the open pages. As in MuPDF's own loading, an
    // appearance that cannot be made leaves its annotation undrawn.
    if (page->page->annots != nullptr || page->page->widgets != nullptr) {
      fz_try(ctx) {
        document->doc->resynth_required = 1;
        pdf_update_page(ctx, page->page);
      }
      fz_catch(ctx) {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
      }
    }
  });
  if (annots_restored && catalog_restored && code == 0 && page->user_unit_set_aside == nullptr) {
    document->modified = was_modified;
  }
  if (page->page == nullptr) KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_PAGE);
  return page->page;
}

namespace {

// A layer page of document whose dictionary and geometry find sets inside the guard; null
// with the reason as the last error.
template <class Find>
FPDF_PAGE new_page(FPDF_DOCUMENT document, Find&& find) {
  try {
    auto page = std::make_unique<KvFpdfPage>();
    page->document = document;
    KvFpdfPage* p = page.get();
    const int code = guarded(document->ctx, [&](fz_context* ctx) { find(ctx, p); });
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

}  // namespace

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (document == nullptr || page_index < 0) {
    set_last_error(FPDF_ERR_PAGE, page_index < 0 ? "page indexes count from 0" : "");
    return nullptr;
  }
  // Its pages are not those the document core counts: an index would name another page.
  if (!document->pages_unlike_core.empty()) {
    set_last_error(FPDF_ERR_PAGE, document->pages_unlike_core.c_str());
    return nullptr;
  }
  try {
    KvFpdf::PageTree tree;
    return new_page(document, [&](fz_context* ctx, KvFpdfPage* p) {
      p->obj = pdf_keep_obj(ctx, walked_page(ctx, document->doc, page_index, tree));
      KvFpdf::set_page_geometry(p, read_geometry(ctx, p->obj));
    });
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return nullptr;
  }
}

FPDF_PAGE KvFpdf_LoadIndexedPage(FPDF_DOCUMENT document, KorExtract::KorPdfDocument& core,
                                 int page_index) {
  if (document == nullptr || page_index < 0 ||
      static_cast<size_t>(page_index) >= core.count_pages()) {
    set_last_error(FPDF_ERR_PAGE, "no such page in the document core's page list");
    return nullptr;
  }
  const size_t index = static_cast<size_t>(page_index);
  const bool in_tree = !core.page_ids.empty();
  const int id = in_tree ? core.page_ids[index] : core.fallback_content_ids[index];
  // A dictionary written in place is reached from the nearest numbered node above it, down the
  // places the core's walk met each step at.
  int top = id;
  std::vector<int> places;
  try {
    if (in_tree && id < 0) {
      KorExtract::PageListing listing = core.page_listings[index];
      places.push_back(listing.kid);
      while (listing.parent < 0 && places.size() <= KorExtract::limits::kMaxPageParentDepth) {
        const auto found = core.inline_node_listings.find(listing.parent);
        if (found == core.inline_node_listings.end()) break;
        listing = found->second;
        places.push_back(listing.kid);
      }
      top = listing.parent;
      std::reverse(places.begin(), places.end());
    }
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return nullptr;
  }
  const KorExtract::PageGeometry geometry = core.get_page_geometry(page_index);
  return new_page(document, [&](fz_context* ctx, KvFpdfPage* p) {
    pdf_document* doc = document->doc;
    if (!in_tree) {
      // A content stream found without a page tree: drawn on a page of its own.
      p->obj = KvFpdf::new_content_page(ctx, doc, geometry, id);
    } else if (top <= 0) {
      fz_throw(ctx, FZ_ERROR_GENERIC,
               "page %d is written in place under nodes that have no object of their own",
               page_index);
    } else {
      p->obj = pdf_new_indirect(ctx, doc, top, 0);
      for (const int place : places) {
        pdf_obj* kid = listed_kid(ctx, pdf_dict_get(ctx, p->obj, PDF_NAME(Kids)), place);
        if (kid == nullptr) break;
        pdf_obj* parent = p->obj;
        p->obj = pdf_keep_obj(ctx, kid);
        pdf_drop_obj(ctx, parent);
      }
      if (KvFpdf::classify_kid(ctx, p->obj) != KorExtract::PageTreeKid::page) {
        if (id > 0) {
          fz_throw(ctx, FZ_ERROR_GENERIC,
                   "page %d is object %d 0 R, which the page-services layer does not read as a "
                   "page", page_index, id);
        }
        fz_throw(ctx, FZ_ERROR_GENERIC,
                 "page %d is written in place in a /Kids array, where the page-services layer "
                 "finds no page", page_index);
      }
    }
    KvFpdf::set_page_geometry(p, geometry);
  });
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
