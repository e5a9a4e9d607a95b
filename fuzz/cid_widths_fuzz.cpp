// Reads arbitrary text as a /W array of a CIDFont, inside a small document whose objects the
// array may refer to: numbers, arrays, a reference to a reference and a loop.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/cid_widths.h"
#include "objects_pdf.h"
#include "pdf/document.h"

namespace {

std::vector<uint8_t> referenced_objects_pdf() {
  const char* const bodies[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "500",
      "[100 200 3 0 R]", "4 0 R", "6 0 R", "5 0 R", "<< /Length 1 >>\nstream\n7\nendstream"};
  return objects_pdf({std::begin(bodies), std::end(bodies)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<KorExtract::KorPdfDocument> doc =
      KorExtract::KorPdfDocument::open_from_memory(referenced_objects_pdf());
  if (!doc) return 0;
  KorExtract::FontWidthMap widths;
  KorExtract::parse_cid_widths(*doc, std::string(reinterpret_cast<const char*>(data), size),
                               widths);
  return 0;
}
