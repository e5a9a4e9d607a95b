// The structures behind the FPDF handles and the guard around MuPDF calls. Only the layer's
// own sources include this header.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "fonts/mupdf_context.h"
#include "pdfium/fpdf.h"

namespace KvFpdf {

// The state that documents share: a MuPDF context with locks, of which every document holds a
// clone (so documents on different threads share the store and the caches safely). Destroyed
// when the library is torn down and the last document made under it is closed.
struct Library {
  fz_context* base = nullptr;
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// The library in use, made when there is none.
std::shared_ptr<Library> current_library();
// The library in use, null after a teardown.
std::shared_ptr<Library> library_if_any();
// Lets the library in use go; open documents still hold it until they are closed.
void release_library();

// The calling thread's last error and its text (KvFpdf_GetLastErrorText).
void set_last_error(unsigned long code, const char* text = "");
// The failure of the thread's last guarded call that returned mupdf_code as its last error:
// FPDF_ERR_MEMORY when memory ran out, else otherwise with MuPDF's message.
void set_last_error_from_mupdf(int mupdf_code, unsigned long otherwise);

// Runs body(ctx) inside the module's MuPDF guard (fonts/mupdf_context.h); returns 0, or the
// MuPDF error code (FZ_ERROR_MEMORY when memory ran out), and keeps MuPDF's message for
// set_last_error_from_mupdf. body must not own objects with destructors, and nothing it calls
// may throw.
int guarded_impl(fz_context* ctx, void (*body)(fz_context*, void*), void* arg);
template <class Body>
int guarded(fz_context* ctx, Body&& body) {
  using BodyType = std::remove_reference_t<Body>;
  return guarded_impl(
      ctx, [](fz_context* c, void* arg) { (*static_cast<BodyType*>(arg))(c); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace KvFpdf

namespace KvFpdf {

// The bytes a document was parsed from: its own copy (a path document's whole file, or a
// memory document's bytes), or bytes that a holder keeps unchanged for as long as it lives.
class DocumentBytes {
 public:
  const unsigned char* data() const { return own_.empty() ? held_data_ : own_.data(); }
  size_t size() const { return own_.empty() ? held_size_ : own_.size(); }
  bool empty() const { return size() == 0; }

  void own(std::vector<unsigned char> bytes);
  void hold(std::shared_ptr<const void> holder, const unsigned char* data, size_t size);
  // Whether these are the size bytes at data that holder keeps.
  bool held_by(const std::shared_ptr<const void>& holder, const void* data, size_t size) const;
  // A document kept for reopening does not keep its holder alive (see parked_document.cpp):
  // release_holder lets it go, retake_holder holds it again when it still lives, and is false
  // (the bytes are gone) when it does not. Owned bytes need no holder.
  void release_holder();
  bool retake_holder();

 private:
  std::vector<unsigned char> own_;
  std::shared_ptr<const void> holder_;
  std::weak_ptr<const void> released_holder_;
  const unsigned char* held_data_ = nullptr;
  size_t held_size_ = 0;
};

}  // namespace KvFpdf

struct KvFpdfDocument {
  std::shared_ptr<KvFpdf::Library> library;
  fz_context* ctx = nullptr;  // this document's own clone of the library's context
  pdf_document* doc = nullptr;
  KvFpdf::DocumentBytes file_bytes;
  std::string password;
  // Changed since it was opened: such a document is not kept for reopening.
  bool modified = false;
  // Why MuPDF's pages of this document are not those the document core reads in its bytes,
  // when they are not (core_reading.h); a save is refused with it.
  std::string pages_unlike_core;
  ~KvFpdfDocument();
};

struct KvFpdfPathSegment {
  float x = 0;
  float y = 0;
  int type = FPDF_SEGMENT_UNKNOWN;
  bool close = false;
};

struct KvFpdfPageObject {
  int type = FPDF_PAGEOBJ_UNKNOWN;
  KvFpdfPage* page = nullptr;  // the page that owns it, null when the caller owns it
  bool from_content = false;   // collected from the page's content stream
  fz_matrix matrix = fz_identity;
  bool has_bounds = false;
  fz_rect bounds = fz_empty_rect;  // on the page, stroke included

  // Paths.
  std::vector<KvFpdfPathSegment> segments;
  int fill_mode = FPDF_FILLMODE_NONE;
  bool stroke = false;
  // Colours as 0..255 RGBA, when the object has them.
  bool has_fill_color = false;
  unsigned int fill_rgba[4] = {0, 0, 0, 255};
  bool has_stroke_color = false;
  unsigned int stroke_rgba[4] = {0, 0, 0, 255};
  float line_width = 1.0f;
  int line_cap = FPDF_LINECAP_BUTT;
  int line_join = FPDF_LINEJOIN_MITER;
  float dash_phase = 0;
  std::vector<float> dashes;

  // New image objects: the pixels set by FPDFImageObj_SetBitmap.
  KvFpdfDocument* document = nullptr;
  int image_width = 0;
  int image_height = 0;
  std::vector<unsigned char> rgb;    // 3 bytes a pixel
  std::vector<unsigned char> alpha;  // 1 byte a pixel, the soft mask
};

struct KvFpdfPage {
  KvFpdfDocument* document = nullptr;
  pdf_obj* obj = nullptr;  // the page dictionary
  // MuPDF's page, loaded only to draw: loading it resolves every link on the page, which
  // reading and editing the content do not need.
  pdf_page* page = nullptr;
  // The page's own /UserUnit, taken off the page dictionary while MuPDF's page is loaded
  // because MuPDF would scale the page to nothing by it (see drawable_page); put back when
  // the page is closed. Null when nothing was taken off.
  pdf_obj* user_unit_set_aside = nullptr;
  // How the page is measured and drawn: from user space to the page as shown (top-down, its
  // top-left corner at the origin), and the shown page's size. Set from the page's geometry
  // (see fpdf_page.cpp).
  fz_matrix user_to_shown = fz_identity;
  KorExtract::PageGeometry geometry;
  float width = 0;
  float height = 0;
  bool objects_collected = false;
  bool paths_only = false;  // KvFpdfPage_CollectPathsOnly
  int objects_cut = KV_OBJECTS_WHOLE;  // why the collection stopped early, if it did
  std::vector<std::unique_ptr<KvFpdfPageObject>> objects;
  int content_objects_removed = 0;  // objects of the content stream taken off the page
  bool content_removed_whole = false;  // KvFpdfPage_RemoveAllObjects
  bool content_objects_changed = false;
  ~KvFpdfPage();
};

namespace KvFpdf {

struct FreePixels {
  void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace KvFpdf

struct KvFpdfBitmap {
  int width = 0;
  int height = 0;
  int format = 0;
  int stride = 0;
  unsigned char* pixels = nullptr;
  // Every pixel is known to have alpha 255, so that making them premultiplied changes nothing.
  // Known only for the layer's own pixels while no caller holds their address: set by a fill
  // of the whole bitmap, cleared by FPDFBitmap_GetBuffer and by drawing.
  bool known_opaque = false;
  // When the layer allocated the pixels.
  std::unique_ptr<unsigned char, KvFpdf::FreePixels> owned;
};

namespace KvFpdf {

// Measures the page by geometry: its size and the way from user space to the page as shown.
void set_page_geometry(KvFpdfPage* page, const KorExtract::PageGeometry& geometry);

// MuPDF's page for drawing, loaded on first need; null when it cannot be loaded, with the
// reason as the thread's last error.
pdf_page* drawable_page(KvFpdfPage* page);

// Fills page->objects from the page's content, once.
void collect_page_objects(KvFpdfPage* page);

// A new page dictionary (not yet an object of doc) that draws the content stream content_id,
// found without a page tree, in the media box of geometry. Call inside the guard.
pdf_obj* new_content_page(fz_context* ctx, pdf_document* doc,
                          const KorExtract::PageGeometry& geometry, int content_id);

}  // namespace KvFpdf
