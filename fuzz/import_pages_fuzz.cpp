// Imports every page of arbitrary bytes into a new editor document, then into the same one
// again at its middle, and saves: walking a page tree (loops, claimed counts, nodes written in
// place) and merging the layers' settings (/OCProperties) must stay inside the input, end, and
// leave a document that saves and opens again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdfium/fpdf.h"
#include "support/save_sink.h"

// As for verbatim_save_fuzz: MuPDF's writer may ask for a buffer sized by a hostile /Length.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FPDF_InitLibrary();
  FPDF_DOCUMENT src = FPDF_LoadMemDocument64(data, size, nullptr);
  if (src == nullptr) return 0;
  FPDF_DOCUMENT dest = FPDF_CreateNewDocument();
  if (dest != nullptr && FPDF_ImportPages(dest, src, nullptr, 0) &&
      FPDF_ImportPages(dest, src, "1", FPDF_GetPageCount(dest) / 2)) {
    korvane_test::SaveSink sink;
    if (FPDF_SaveAsCopy(dest, &sink.header, 0)) {
      FPDF_DOCUMENT again =
          FPDF_LoadMemDocument64(sink.bytes.data(), sink.bytes.size(), nullptr);
      if (again == nullptr) std::abort();
      FPDF_CloseDocument(again);
    }
  }
  FPDF_CloseDocument(dest);
  FPDF_CloseDocument(src);
  FPDF_DestroyLibrary();
  return 0;
}
