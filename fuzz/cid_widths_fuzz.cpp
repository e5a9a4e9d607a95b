// Reads arbitrary text as a /W array of a CIDFont, inside a small document whose objects the
// array may refer to: numbers, arrays, a reference to a reference and a loop.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/cid_widths.h"
#include "pdf/document.h"

namespace {

std::vector<uint8_t> referenced_objects_pdf() {
  const char* const bodies[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "500",
      "[100 200 3 0 R]", "4 0 R", "6 0 R", "5 0 R", "<< /Length 1 >>\nstream\n7\nendstream"};
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::size(bodies); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::vector<uint8_t>(pdf.begin(), pdf.end());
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
