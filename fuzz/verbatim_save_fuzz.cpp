// Opens arbitrary bytes as an editor document and saves it unchanged, where each object's
// bytes are copied from the input: every read must stay inside the input, and a saved file
// must open again.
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

// MuPDF's object writer sizes a stream's buffer from its /Length, which a hostile file sets near
// 2^64; MuPDF turns the C library's null answer into its own error, which the layer reports as
// a failed save. ASan must answer null as the C library does instead of stopping the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FPDF_InitLibrary();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(data, size, nullptr);
  if (doc == nullptr) return 0;
  Sink sink{{1, collect}, {}};
  const bool saved = FPDF_SaveAsCopy(doc, &sink.header, 0) != 0;
  FPDF_CloseDocument(doc);
  if (!saved) return 0;
  FPDF_DOCUMENT again = FPDF_LoadMemDocument64(sink.bytes.data(), sink.bytes.size(), nullptr);
  if (again == nullptr) std::abort();
  FPDF_CloseDocument(again);
  return 0;
}
