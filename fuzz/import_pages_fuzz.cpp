// Imports every page of arbitrary bytes into a new editor document, then into the same one
// again at its middle, and saves: walking a page tree (loops, claimed counts, nodes written in
// place) must stay inside the input, end, and leave a tree that saves and opens again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pdfium/fpdf.h"

namespace {

struct Sink {
  FPDF_FILEWRITE header;
  std::vector<uint8_t> bytes;
};

int collect(FPDF_FILEWRITE* header, const void* data, unsigned long size) {
  auto& bytes = reinterpret_cast<Sink*>(header)->bytes;
  bytes.insert(bytes.end(), static_cast<const uint8_t*>(data),
               static_cast<const uint8_t*>(data) + size);
  return 1;
}

}  // namespace

// As for verbatim_save_fuzz: MuPDF's writer may ask for a buffer sized by a hostile /Length.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FPDF_InitLibrary();
  FPDF_DOCUMENT src = FPDF_LoadMemDocument64(data, size, nullptr);
  if (src == nullptr) return 0;
  FPDF_DOCUMENT dest = FPDF_CreateNewDocument();
  if (dest != nullptr && FPDF_ImportPages(dest, src, nullptr, 0) &&
      FPDF_ImportPages(dest, src, "1", FPDF_GetPageCount(dest) / 2)) {
    Sink sink{{1, collect}, {}};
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
