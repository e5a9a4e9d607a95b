// Reads arbitrary text as a page range of a document of 40 pages; every index it gives must
// lie in the document, and a refusal must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdfium/page_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int> pages;
  std::string reason;
  if (KvFpdf::parse_page_range(std::string(reinterpret_cast<const char*>(data), size), 40,
                               pages, reason)) {
    for (int page : pages) {
      if (page < 0 || page >= 40) std::abort();
    }
  } else if (reason.empty()) {
    std::abort();
  }
  return 0;
}
