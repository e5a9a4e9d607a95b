// Changing a page: objects taken off and put on, new images, and the content written anew.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/extract_limits.h"
#include "pdf/content_stream_end.h"
#include "pdf/deflate.h"
#include "pdf/limits.h"
#include "pdfium/fpdf_internal.h"

using KvFpdf::guarded;
using KvFpdf::set_last_error;

void FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT object) {
  if (page == nullptr || object == nullptr || object->page != nullptr) return;
  KvFpdf::collect_page_objects(page);
  try {
    page->objects.emplace_back(object);
    object->page = page;
  } catch (const std::bad_alloc&) {
    // Not taken: the caller still owns the object.
  }
}

FPDF_BOOL FPDFPage_RemoveObject(FPDF_PAGE page, FPDF_PAGEOBJECT object) {
  if (page == nullptr || object == nullptr || object->page != page) return 0;
  // Searched from the end: a page is emptied from its last object down, and each removal
  // then costs one step instead of a walk over every object before it.
  auto found = std::find_if(page->objects.rbegin(), page->objects.rend(),
                            [&](const auto& held) { return held.get() == object; });
  if (found == page->objects.rend()) return 0;
  found->release();
  page->objects.erase(std::next(found).base());
  object->page = nullptr;
  if (object->from_content) ++page->content_objects_removed;
  return 1;
}

void KvFpdfPage_RemoveAllObjects(FPDF_PAGE page) {
  if (page == nullptr) return;
  // Nothing of the content needs to be read: all of it goes. A page MuPDF stops reading early
  // lists only what comes before the break, and removing those alone kept the rest drawn.
  page->objects.clear();
  page->objects_collected = true;
  page->paths_only = false;
  page->objects_cut = KV_OBJECTS_WHOLE;
  page->content_objects_removed = 0;
  page->content_objects_changed = false;
  page->content_removed_whole = true;
}

FPDF_BOOL KvFpdfPage_RemoveAllAnnotations(FPDF_PAGE page) {
  if (page == nullptr) {
    set_last_error(FPDF_ERR_PAGE);
    return 0;
  }
  KvFpdfDocument* document = page->document;
  document->modified = true;
  pdf_obj* page_obj = page->obj;
  // The entry goes, not the array's items: another page may name the same array.
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_dict_del(ctx, page_obj, PDF_NAME(Annots));
  });
  if (code != 0) {
    KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_UNKNOWN);
    return 0;
  }
  set_last_error(FPDF_ERR_SUCCESS);
  return 1;
}

void FPDFPageObj_Destroy(FPDF_PAGEOBJECT object) {
  // An object still on a page belongs to the page.
  if (object != nullptr && object->page == nullptr) delete object;
}

void FPDFPageObj_Transform(FPDF_PAGEOBJECT object, double a, double b, double c, double d,
                           double e, double f) {
  if (object == nullptr) return;
  const fz_matrix m = fz_make_matrix(static_cast<float>(a), static_cast<float>(b),
                                     static_cast<float>(c), static_cast<float>(d),
                                     static_cast<float>(e), static_cast<float>(f));
  object->matrix = fz_concat(object->matrix, m);
  if (object->has_bounds) object->bounds = fz_transform_rect(object->bounds, m);
  // The page's content still draws the old place.
  if (object->from_content && object->page != nullptr) {
    object->page->content_objects_changed = true;
  }
}

FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT document) {
  if (document == nullptr) return nullptr;
  auto* object = new (std::nothrow) KvFpdfPageObject;
  if (object == nullptr) return nullptr;
  object->type = FPDF_PAGEOBJ_IMAGE;
  object->document = document;
  object->bounds = fz_unit_rect;
  object->has_bounds = true;
  return object;
}

FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE*, int, FPDF_PAGEOBJECT image, FPDF_BITMAP bitmap) {
  if (image == nullptr || image->type != FPDF_PAGEOBJ_IMAGE || image->from_content ||
      bitmap == nullptr) {
    return 0;
  }
  const size_t pixels = static_cast<size_t>(bitmap->width) * bitmap->height;
  try {
    std::vector<unsigned char> rgb(pixels * 3), alpha(pixels, 255);
    for (int y = 0; y < bitmap->height; ++y) {
      const unsigned char* src = bitmap->pixels + static_cast<size_t>(y) * bitmap->stride;
      unsigned char* dst_rgb = rgb.data() + static_cast<size_t>(y) * bitmap->width * 3;
      unsigned char* dst_alpha = alpha.data() + static_cast<size_t>(y) * bitmap->width;
      for (int x = 0; x < bitmap->width; ++x, dst_rgb += 3) {
        switch (bitmap->format) {
          case FPDFBitmap_Gray:
            dst_rgb[0] = dst_rgb[1] = dst_rgb[2] = src[x];
            break;
          case FPDFBitmap_BGR:
            dst_rgb[0] = src[x * 3 + 2], dst_rgb[1] = src[x * 3 + 1], dst_rgb[2] = src[x * 3];
            break;
          case KvFpdfBitmap_RGBA:
            dst_rgb[0] = src[x * 4], dst_rgb[1] = src[x * 4 + 1], dst_rgb[2] = src[x * 4 + 2];
            dst_alpha[x] = src[x * 4 + 3];
            break;
          default:
            dst_rgb[0] = src[x * 4 + 2], dst_rgb[1] = src[x * 4 + 1], dst_rgb[2] = src[x * 4];
            if (bitmap->format != FPDFBitmap_BGRx) dst_alpha[x] = src[x * 4 + 3];
            break;
        }
      }
    }
    image->rgb = std::move(rgb);
    image->alpha = std::move(alpha);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  image->image_width = bitmap->width;
  image->image_height = bitmap->height;
  return 1;
}

namespace {

// A value that is not finite has no PDF form and is refused.
void append_number(std::string& text, float value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a content number is not finite");
  char buffer[64];
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  text.append(buffer, done.ec == std::errc() ? done.ptr : buffer);
  text += ' ';
}

// A new image's compressed pixels and soft mask, ready to become PDF streams.
struct ImageStreams {
  KvFpdfPageObject* object;
  std::vector<unsigned char> rgb, alpha;
  char name[32];
};

// The keys of an 8-bit Flate-compressed image stream of w x h pixels in `color_space`.
void put_image_keys(fz_context* ctx, pdf_obj* dict, int w, int h, pdf_obj* color_space) {
  pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
  pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
  pdf_dict_put_int(ctx, dict, PDF_NAME(Width), w);
  pdf_dict_put_int(ctx, dict, PDF_NAME(Height), h);
  pdf_dict_put(ctx, dict, PDF_NAME(ColorSpace), color_space);
  pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 8);
  pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
}

// Puts one image XObject with its soft mask under a free name of the page's resources.
void add_image_xobject(fz_context* ctx, pdf_document* doc, pdf_obj* xobjects,
                       ImageStreams& image) {
  int n = 1;
  do {
    std::snprintf(image.name, sizeof image.name, "KvImg%d", n++);
  } while (pdf_dict_gets(ctx, xobjects, image.name) != nullptr);
  const int w = image.object->image_width, h = image.object->image_height;
  // Every reference made here is dropped once, whichever call throws: MuPDF's put-and-drop
  // calls leave their value to the caller when they throw before taking it (a page whose
  // /XObject entry is no dictionary).
  pdf_obj* mask_dict = nullptr;
  pdf_obj* image_dict = nullptr;
  pdf_obj* mask = nullptr;
  pdf_obj* xobject = nullptr;
  fz_buffer* data = nullptr;
  fz_var(mask_dict);
  fz_var(image_dict);
  fz_var(mask);
  fz_var(xobject);
  fz_var(data);
  fz_try(ctx) {
    mask_dict = pdf_new_dict(ctx, doc, 8);
    put_image_keys(ctx, mask_dict, w, h, PDF_NAME(DeviceGray));
    data = fz_new_buffer_from_copied_data(ctx, image.alpha.data(), image.alpha.size());
    mask = pdf_add_stream(ctx, doc, data, mask_dict, 1);
    fz_drop_buffer(ctx, data);
    data = nullptr;

    image_dict = pdf_new_dict(ctx, doc, 9);
    put_image_keys(ctx, image_dict, w, h, PDF_NAME(DeviceRGB));
    pdf_dict_put(ctx, image_dict, PDF_NAME(SMask), mask);
    data = fz_new_buffer_from_copied_data(ctx, image.rgb.data(), image.rgb.size());
    xobject = pdf_add_stream(ctx, doc, data, image_dict, 1);
    pdf_dict_puts(ctx, xobjects, image.name, xobject);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, data);
    pdf_drop_obj(ctx, mask_dict);
    pdf_drop_obj(ctx, image_dict);
    pdf_drop_obj(ctx, mask);
    pdf_drop_obj(ctx, xobject);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// The page's own /XObject dictionary, made (with the page's own /Resources) when missing.
pdf_obj* page_xobjects(fz_context* ctx, pdf_document* doc, pdf_obj* page) {
  pdf_obj* resources = pdf_dict_get(ctx, page, PDF_NAME(Resources));
  if (resources == nullptr) {
    pdf_obj* inherited = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    resources = inherited != nullptr ? pdf_copy_dict(ctx, inherited) : pdf_new_dict(ctx, doc, 1);
    pdf_dict_put_drop(ctx, page, PDF_NAME(Resources), resources);
  }
  pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
  if (xobjects == nullptr) xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
  return xobjects;
}

// A new content stream holding text, added to the document.
pdf_obj* add_content_stream(fz_context* ctx, pdf_document* doc, const char* text, size_t size) {
  fz_buffer* buffer = fz_new_buffer_from_copied_data(
      ctx, reinterpret_cast<const unsigned char*>(text), size);
  pdf_obj* stream = nullptr;
  fz_try(ctx) { stream = pdf_add_stream(ctx, doc, buffer, nullptr, 0); }
  fz_always(ctx) { fz_drop_buffer(ctx, buffer); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return stream;
}

// How the page's content, as MuPDF reads it, leaves the graphics state stack; false (with the
// thread's last error) when it cannot be read whole, since a count over part of it could leave
// new objects under the content's transformation.
bool content_balance(KvFpdfPage* page, KorExtract::GraphicsStateBalance& balance) {
  KvFpdfDocument* document = page->document;
  pdf_obj* page_obj = page->obj;
  fz_buffer* buffer = nullptr;
  int truncated = 0;
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_obj* contents = pdf_dict_get(ctx, page_obj, PDF_NAME(Contents));
    fz_stream* stream = pdf_open_contents_stream(ctx, document->doc, contents);
    fz_try(ctx) {
      buffer = fz_read_best(ctx, stream, 0, &truncated, KorExtract::limits::kMaxPageContentBytes);
    }
    fz_always(ctx) { fz_drop_stream(ctx, stream); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (code != 0) {
    KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_PAGE);
    return false;
  }
  bool read = truncated == 0;
  if (read) {
    try {
      unsigned char* data = nullptr;
      size_t size = 0;
      guarded(document->ctx, [&](fz_context* ctx) { size = fz_buffer_storage(ctx, buffer, &data); });
      balance = KorExtract::graphics_state_balance(std::vector<uint8_t>(data, data + size));
    } catch (const std::bad_alloc&) {
      set_last_error(FPDF_ERR_MEMORY);
      read = false;
    }
  } else {
    set_last_error(FPDF_ERR_PAGE, "the page's content does not decode");
  }
  guarded(document->ctx, [&](fz_context* ctx) { fz_drop_buffer(ctx, buffer); });
  return read;
}

// The text of a stream of count lines each holding op alone.
std::string operator_lines(const char* op, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) (text += op) += '\n';
  return text;
}

}  // namespace

FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page) {
  if (page == nullptr) {
    set_last_error(FPDF_ERR_PAGE);
    return 0;
  }
  // Changed from before the first change: a failure part way must not leave the document to
  // be kept for reopening as if it were its bytes.
  page->document->modified = true;
  KvFpdf::collect_page_objects(page);
  // Objects read for the paths alone are not all of the content.
  if (page->paths_only) return 0;
  size_t kept_from_content = 0;
  std::vector<ImageStreams> images;
  try {
    for (const auto& object : page->objects) {
      if (object->from_content) {
        ++kept_from_content;
      } else if (object->type == FPDF_PAGEOBJ_IMAGE && object->image_width > 0) {
        ImageStreams image{object.get(), {}, {}, {}};
        image.rgb = KorExtract::deflate_bytes(object->rgb, KorExtract::kDeflateDefaultLevel);
        image.alpha = KorExtract::deflate_bytes(object->alpha, KorExtract::kDeflateDefaultLevel);
        images.push_back(std::move(image));
      } else {
        // Only new images are written; other new objects have no content of ours.
        set_last_error(FPDF_ERR_UNKNOWN, "a new object of the page is not an image");
        return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return 0;
  } catch (const KorExtract::DeflateError&) {
    set_last_error(FPDF_ERR_UNKNOWN, "an image's pixels could not be compressed");
    return 0;
  }
  // The content is kept whole or replaced whole: objects moved or taken out of the middle of
  // it cannot be written back.
  const bool keep_content = page->content_objects_removed == 0 && !page->content_removed_whole;
  if (page->content_objects_changed || (!keep_content && kept_from_content > 0)) {
    set_last_error(FPDF_ERR_UNKNOWN, "objects of the page's content were moved or removed");
    return 0;
  }
  if (keep_content && images.empty()) {
    set_last_error(FPDF_ERR_SUCCESS);
    return 1;
  }
  // Kept content is drawn after 1 + unmatched_restores q and before 1 + left_open Q, so that
  // the new objects are drawn in the page's default coordinates: a stray Q in the content pops
  // one of the extra q, not the wrapper's own.
  KorExtract::GraphicsStateBalance balance;
  if (keep_content) {
    if (!content_balance(page, balance)) return 0;
    if (balance.unmatched_restores > KorExtract::limits::kMaxUnmatchedRestores) {
      set_last_error(FPDF_ERR_PAGE, "the page's content restores more graphics states than "
                                    "it saves");
      return 0;
    }
  }

  // An image placed by a matrix that is not finite is refused before anything is added.
  for (const ImageStreams& image : images) {
    const fz_matrix& m = image.object->matrix;
    for (float value : {m.a, m.b, m.c, m.d, m.e, m.f}) {
      if (!std::isfinite(value)) {
        set_last_error(FPDF_ERR_UNKNOWN, "an image's placement is not finite");
        return 0;
      }
    }
  }

  KvFpdfDocument* document = page->document;
  pdf_obj* page_obj = page->obj;
  pdf_obj* xobjects = nullptr;
  if (!images.empty()) {
    const int code = guarded(document->ctx, [&](fz_context* ctx) {
      xobjects = page_xobjects(ctx, document->doc, page_obj);
      for (ImageStreams& image : images) add_image_xobject(ctx, document->doc, xobjects, image);
    });
    if (code != 0) {
      KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_UNKNOWN);
      return 0;
    }
  }
  std::string drawn, saves, restores;
  try {
    if (keep_content) {
      saves = operator_lines("q", 1 + balance.unmatched_restores);
      restores = operator_lines("Q", 1 + balance.left_open);
    }
    for (const ImageStreams& image : images) {
      const fz_matrix& m = image.object->matrix;
      drawn += "q ";
      for (float value : {m.a, m.b, m.c, m.d, m.e, m.f}) append_number(drawn, value);
      drawn += "cm /";
      drawn += image.name;
      drawn += " Do Q\n";
    }
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return 0;
  } catch (const std::invalid_argument&) {
    set_last_error(FPDF_ERR_UNKNOWN, "an image's placement is not finite");
    return 0;
  }
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_document* doc = document->doc;
    pdf_obj* added = add_content_stream(ctx, doc, drawn.data(), drawn.size());
    if (!keep_content) {
      pdf_dict_put_drop(ctx, page_obj, PDF_NAME(Contents), added);
      return;
    }
    // The old content between the saves and the restores, so that whatever state it leaves
    // does not reach the new objects.
    pdf_obj* contents = pdf_new_array(ctx, doc, 4);
    fz_try(ctx) {
      pdf_array_push_drop(ctx, contents, add_content_stream(ctx, doc, saves.data(), saves.size()));
      pdf_obj* old = pdf_dict_get(ctx, page_obj, PDF_NAME(Contents));
      if (pdf_is_array(ctx, old)) {
        for (int i = 0; i < pdf_array_len(ctx, old); ++i) {
          pdf_array_push(ctx, contents, pdf_array_get(ctx, old, i));
        }
      } else if (old != nullptr) {
        pdf_array_push(ctx, contents, old);
      }
      pdf_array_push_drop(ctx, contents,
                          add_content_stream(ctx, doc, restores.data(), restores.size()));
      pdf_array_push(ctx, contents, added);
      pdf_dict_put(ctx, page_obj, PDF_NAME(Contents), contents);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, contents);
      pdf_drop_obj(ctx, added);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (code != 0) {
    KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_UNKNOWN);
    return 0;
  }
  // What the page holds is now its content.
  for (const auto& object : page->objects) object->from_content = true;
  page->content_objects_removed = 0;
  page->content_removed_whole = false;
  set_last_error(FPDF_ERR_SUCCESS);
  return 1;
}
