// The FPDF page-services interface: documents, pages, page objects, bitmaps, rendering and
// saving. Implemented on MuPDF, which never shows through: failures come back as null handles,
// false results and FPDF_GetLastError codes (with the reason in words from
// KvFpdf_GetLastErrorText), never as MuPDF errors.
//
// Threads: one document and everything loaded from it (pages, page objects) is used by one
// thread at a time; different documents may be used from different threads at once. Bitmaps
// belong to no document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fonts/page_geometry.h"

namespace KorExtract {
class KorPdfDocument;
}

struct KvFpdfDocument;
struct KvFpdfPage;
struct KvFpdfPageObject;
struct KvFpdfPathSegment;
struct KvFpdfBitmap;

using FPDF_DOCUMENT = KvFpdfDocument*;
using FPDF_PAGE = KvFpdfPage*;
using FPDF_PAGEOBJECT = KvFpdfPageObject*;
using FPDF_PATHSEGMENT = const KvFpdfPathSegment*;
using FPDF_BITMAP = KvFpdfBitmap*;
using FPDF_BOOL = int;
using FPDF_DWORD = uint32_t;
using FPDF_BYTESTRING = const char*;

// FPDF_GetLastError codes.
constexpr unsigned long FPDF_ERR_SUCCESS = 0;
constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
constexpr unsigned long FPDF_ERR_FILE = 2;      // the file cannot be read
constexpr unsigned long FPDF_ERR_FORMAT = 3;    // not a PDF, or damaged beyond repair
constexpr unsigned long FPDF_ERR_PASSWORD = 4;  // encrypted and the password does not open it
constexpr unsigned long FPDF_ERR_PAGE = 6;      // the page is missing or cannot be read
// This layer's own: memory ran out, or one request went beyond the layer's allocation bound.
constexpr unsigned long FPDF_ERR_MEMORY = 100;

// Bitmap formats: bytes per pixel 1, 3, 4, 4, 4.
constexpr int FPDFBitmap_Gray = 1;
constexpr int FPDFBitmap_BGR = 2;
constexpr int FPDFBitmap_BGRx = 3;
constexpr int FPDFBitmap_BGRA = 4;
constexpr int FPDFBitmap_BGRA_Premul = 5;
// This layer's own: red, green, blue and alpha bytes (straight alpha), the order MuPDF draws
// in without a conversion.
constexpr int KvFpdfBitmap_RGBA = 100;

// FPDF_RenderPageBitmap flags.
constexpr int FPDF_ANNOT = 0x01;
constexpr int FPDF_NO_CATCH = 0x100;
// This layer's own: the caller filled the bitmap opaque and wants it opaque afterwards (every
// alpha 255), as it may say for pixels it holds the address of.
constexpr int KV_RENDER_OPAQUE = 0x10000;

// Page object types.
constexpr int FPDF_PAGEOBJ_UNKNOWN = 0;
constexpr int FPDF_PAGEOBJ_TEXT = 1;
constexpr int FPDF_PAGEOBJ_PATH = 2;
constexpr int FPDF_PAGEOBJ_IMAGE = 3;
constexpr int FPDF_PAGEOBJ_SHADING = 4;
constexpr int FPDF_PAGEOBJ_FORM = 5;

// Path segment types.
constexpr int FPDF_SEGMENT_UNKNOWN = -1;
constexpr int FPDF_SEGMENT_LINETO = 0;
constexpr int FPDF_SEGMENT_BEZIERTO = 1;
constexpr int FPDF_SEGMENT_MOVETO = 2;

// Path fill modes.
constexpr int FPDF_FILLMODE_NONE = 0;
constexpr int FPDF_FILLMODE_ALTERNATE = 1;  // even-odd
constexpr int FPDF_FILLMODE_WINDING = 2;    // non-zero

// Line caps and joins.
constexpr int FPDF_LINECAP_BUTT = 0;
constexpr int FPDF_LINECAP_ROUND = 1;
constexpr int FPDF_LINECAP_PROJECTING_SQUARE = 2;
constexpr int FPDF_LINEJOIN_MITER = 0;
constexpr int FPDF_LINEJOIN_ROUND = 1;
constexpr int FPDF_LINEJOIN_BEVEL = 2;

struct FS_MATRIX {
  float a, b, c, d, e, f;
};

// The sink of FPDF_SaveAsCopy: WriteBlock returns non-zero when it stored the block.
struct FPDF_FILEWRITE {
  int version;
  int (*WriteBlock)(FPDF_FILEWRITE* pThis, const void* pData, unsigned long size);
};

// Library. Init may be called more than once; Destroy releases the shared state that no open
// document uses (documents still open keep working and release theirs when closed).
void FPDF_InitLibrary();
void FPDF_DestroyLibrary();
// The code of the calling thread's last failure.
unsigned long FPDF_GetLastError();
// This layer's own: the reason for the calling thread's last failure, MuPDF's message where
// MuPDF failed; empty when there is no more to say than the code. Valid until the thread's
// next call into the layer.
const char* KvFpdf_GetLastErrorText();

// Documents. A path is read whole into memory before it is parsed; a memory document parses
// its own copy of the caller's bytes. Where MuPDF reads other pages in the bytes than the
// document core does, it is given the core's reading (pdfium/core_reading.h); a document whose
// pages still differ loads no page by index, gives none to an import and is not saved.
FPDF_DOCUMENT FPDF_LoadDocument(FPDF_BYTESTRING file_path, FPDF_BYTESTRING password);
FPDF_DOCUMENT FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password);
FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data_buf, size_t size,
                                     FPDF_BYTESTRING password);
// This layer's own: a memory document over size bytes at data that holder keeps, unchanged,
// for as long as it lives. The document holds holder instead of copying the bytes, and a
// document of the same holder and bytes closed unchanged is handed back without comparing them.
FPDF_DOCUMENT KvFpdf_LoadHeldMemDocument(std::shared_ptr<const void> holder, const void* data,
                                         size_t size, FPDF_BYTESTRING password);
FPDF_DOCUMENT FPDF_CreateNewDocument();
void FPDF_CloseDocument(FPDF_DOCUMENT document);
// The pages the walk of the page tree finds (see FPDF_LoadPage).
int FPDF_GetPageCount(FPDF_DOCUMENT document);
// Pages of src_doc named by page_range ("1,3,5-7", 1-based; null for all) inserted into
// dest_doc before page index (0-based). src_doc may be dest_doc.
FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc,
                           FPDF_BYTESTRING page_range, int index);
// A full save, handed to file_write block by block. Fails, with the reason as the last error,
// when the document cannot be written or read back (by MuPDF, and by the document core with
// a catalog and the document's pages), or when a block is refused.
FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* file_write, FPDF_DWORD flags);
// This layer's own: the same file written straight into memory that reserve gives for its whole
// length (null when it has none: the save fails), where a sink of blocks would hold the file
// once more before it is copied to its place.
FPDF_BOOL KvFpdf_SaveAsCopyInto(FPDF_DOCUMENT document,
                                unsigned char* (*reserve)(void* user, size_t size), void* user);

// Pages, found by the page-tree walk the document core uses (pdf/page_tree_walk.h), never by
// the /Count the file claims. Width and height are those of the visible page, the crop box
// cut to the media box, swapped for a page turned by 90 or 270 degrees, by the document core's
// rules for boxes and their inheritance (fonts/page_geometry.h).
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
// This layer's own: page page_index of the document core's page list, core being a document
// over the same bytes as document: the object the core's walk found (by its number, or where
// the walk met a dictionary written in place), or for a page found without a page tree its
// content stream on a page of its own; measured by the core's page geometry. Null, with the
// reason as the last error, when the layer does not read that object as a page.
FPDF_PAGE KvFpdf_LoadIndexedPage(FPDF_DOCUMENT document, KorExtract::KorPdfDocument& core,
                                 int page_index);
void FPDF_ClosePage(FPDF_PAGE page);
float FPDF_GetPageWidthF(FPDF_PAGE page);
float FPDF_GetPageHeightF(FPDF_PAGE page);
// This layer's own: the page measured and drawn by geometry, in place of the geometry the
// page was loaded with.
void KvFpdfPage_SetGeometry(FPDF_PAGE page, const KorExtract::PageGeometry& geometry);
// This layer's own: the geometry the page is measured by (the defaults for a null page).
KorExtract::PageGeometry KvFpdfPage_GetGeometry(FPDF_PAGE page);

// Bitmaps. With first_scan null the layer allocates the pixels and chooses the stride.
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap);
int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap);
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
int FPDFBitmap_GetFormat(FPDF_BITMAP bitmap);
// color is 0xAARRGGBB; the rectangle is cut to the bitmap.
FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                              FPDF_DWORD color);

// Draws the visible page into the rectangle (start_x, start_y, size_x, size_y) of the bitmap,
// turned by rotate x 90 degrees clockwise, over what the bitmap already holds. This layer's
// own: FPDF_GetLastError tells whether it was drawn, FPDF_ERR_SUCCESS or the failure (with
// KvFpdf_GetLastErrorText); a page MuPDF only warns about is drawn.
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                           int size_x, int size_y, int rotate, int flags);

// Page objects, in content order. The objects inside a form are not listed: the form is one
// object. Coordinates are the page's own (PDF user space, y up).
int FPDFPage_CountObjects(FPDF_PAGE page);
// The layer's own: whether the page's objects are all there, or why their collection stopped
// early (memory ran out, or one of the layer's bounds was reached).
enum {
  KV_OBJECTS_WHOLE = 0,
  KV_OBJECTS_CUT_MEMORY,
  KV_OBJECTS_CUT_OBJECTS,
  KV_OBJECTS_CUT_SEGMENTS,
};
int KvFpdfPage_ObjectsCut(FPDF_PAGE page);
// The layer's own: the page's objects are wanted for its paths only; text, images, shadings
// and forms are left out of them (the paths inside forms are not page objects either way).
// Called before the page's objects are first looked at.
void KvFpdfPage_CollectPathsOnly(FPDF_PAGE page);
FPDF_PAGEOBJECT FPDFPage_GetObject(FPDF_PAGE page, int index);
// The page takes ownership.
void FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);
// The caller owns the removed object.
FPDF_BOOL FPDFPage_RemoveObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);
// The layer's own: takes every object off the page and destroys it, the parts of its content
// that MuPDF cannot read or list included (an image it cannot load, data that does not
// decode), so that the next FPDFPage_GenerateContent writes only what is put on the page
// afterwards. Handles to the page's objects are no longer valid.
void KvFpdfPage_RemoveAllObjects(FPDF_PAGE page);
// The layer's own: takes the page's annotations (form fields, notes, links) off the page, which
// then draws none of them; the objects of other pages that share its /Annots array keep theirs.
// False, with the reason as the thread's last error, when that cannot be done.
FPDF_BOOL KvFpdfPage_RemoveAllAnnotations(FPDF_PAGE page);
// Writes the page's content anew from its objects: new images are drawn after the kept
// content, in the page's default coordinates whatever state that content leaves. Fails (with
// the reason as the thread's last error) when the kept content cannot be read whole.
FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page);
void FPDFPageObj_Destroy(FPDF_PAGEOBJECT page_object);
int FPDFPageObj_GetType(FPDF_PAGEOBJECT page_object);
// The bounding box on the page, the stroke's width included.
FPDF_BOOL FPDFPageObj_GetBounds(FPDF_PAGEOBJECT page_object, float* left, float* bottom,
                                float* right, float* top);
FPDF_BOOL FPDFPageObj_GetMatrix(FPDF_PAGEOBJECT page_object, FS_MATRIX* matrix);
void FPDFPageObj_Transform(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d,
                           double e, double f);
FPDF_BOOL FPDFPageObj_GetFillColor(FPDF_PAGEOBJECT page_object, unsigned int* R,
                                   unsigned int* G, unsigned int* B, unsigned int* A);
FPDF_BOOL FPDFPageObj_GetStrokeColor(FPDF_PAGEOBJECT page_object, unsigned int* R,
                                     unsigned int* G, unsigned int* B, unsigned int* A);
FPDF_BOOL FPDFPageObj_GetStrokeWidth(FPDF_PAGEOBJECT page_object, float* width);
int FPDFPageObj_GetLineCap(FPDF_PAGEOBJECT page_object);
int FPDFPageObj_GetLineJoin(FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPageObj_GetDashPhase(FPDF_PAGEOBJECT page_object, float* phase);
int FPDFPageObj_GetDashCount(FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPageObj_GetDashArray(FPDF_PAGEOBJECT page_object, float* dash_array,
                                   size_t dash_count);

// Paths: segments in the path's own space (not through the object's matrix).
int FPDFPath_CountSegments(FPDF_PAGEOBJECT path);
FPDF_PATHSEGMENT FPDFPath_GetPathSegment(FPDF_PAGEOBJECT path, int index);
FPDF_BOOL FPDFPath_GetDrawMode(FPDF_PAGEOBJECT path, int* fillmode, FPDF_BOOL* stroke);
FPDF_BOOL FPDFPathSegment_GetPoint(FPDF_PATHSEGMENT segment, float* x, float* y);
int FPDFPathSegment_GetType(FPDF_PATHSEGMENT segment);
// Non-zero when the segment ends its subpath with a close.
FPDF_BOOL FPDFPathSegment_GetClose(FPDF_PATHSEGMENT segment);

// Images: a new image object draws the unit square; its bitmap is copied in (alpha becomes
// the image's soft mask).
FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT document);
FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object,
                                 FPDF_BITMAP bitmap);
