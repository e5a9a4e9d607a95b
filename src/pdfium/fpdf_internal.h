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
// Closes the document kept for reopening, if any.
void drop_parked_document();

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

struct KvFpdfDocument {
  std::shared_ptr<KvFpdf::Library> library;
  fz_context* ctx = nullptr;  // this document's own clone of the library's context
  pdf_document* doc = nullptr;
  // The bytes the document was parsed from, its own copy: a path document's whole file, read
  // before parsing, or a memory document's bytes.
  std::vector<unsigned char> file_bytes;
  std::string password;
  // For a path document: the file's identity and times when they prove that file_bytes is
  // still the file's content as long as they stay the same (see fpdf_document.cpp).
  bool has_file_stamp = false;
  struct FileStamp {
    uint64_t device, inode, size;
    int64_t mtime_sec, mtime_nsec, ctime_sec, ctime_nsec;
    bool operator==(const FileStamp&) const = default;
  } file_stamp{};
  // Changed since it was opened: such a document is not kept for reopening.
  bool modified = false;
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
  int index = 0;
  pdf_obj* obj = nullptr;  // the page dictionary
  // MuPDF's page, loaded only to draw: loading it resolves every link on the page, which
  // reading and editing the content do not need.
  pdf_page* page = nullptr;
  fz_rect bounds = fz_empty_rect;  // the visible page, MuPDF's top-down space
  bool objects_collected = false;
  int objects_cut = KV_OBJECTS_WHOLE;  // why the collection stopped early, if it did
  std::vector<std::unique_ptr<KvFpdfPageObject>> objects;
  int content_objects_removed = 0;  // objects of the content stream taken off the page
  bool content_objects_changed = false;
  ~KvFpdfPage();
};

namespace KvFpdf {

// Releases size bytes of a bitmap's pixels, keeping them for the thread's next bitmap (see
// fpdf_bitmap.cpp).
struct ReleasePixels {
  uint64_t size = 0;
  void operator()(unsigned char* p) const;
};

// The bytes of pixels this thread keeps for its next bitmap: 0, or one released bitmap's.
uint64_t spare_pixel_bytes();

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
  std::unique_ptr<unsigned char, KvFpdf::ReleasePixels> owned;
};

namespace KvFpdf {

// MuPDF's page for drawing, loaded on first need; null when it cannot be loaded, with the
// reason as the thread's last error.
pdf_page* drawable_page(KvFpdfPage* page);

// Fills page->objects from the page's content, once.
void collect_page_objects(KvFpdfPage* page);

}  // namespace KvFpdf
