// Reads arbitrary text as a /W array of a CIDFont.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fonts/cid_widths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KorExtract::FontWidthMap widths;
  KorExtract::parse_cid_widths(std::string(reinterpret_cast<const char*>(data), size), widths);
  return 0;
}
