// The library's teardown sits above both the library and the kept document: closing the kept
// document needs the library, so it goes first, and neither of them calls the other back.
#include "pdfium/fpdf.h"
#include "pdfium/fpdf_internal.h"
#include "pdfium/parked_document.h"

void FPDF_DestroyLibrary() {
  KvFpdf::drop_parked_document();
  KvFpdf::release_library();
}
