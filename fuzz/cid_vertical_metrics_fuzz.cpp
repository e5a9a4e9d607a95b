// Reads arbitrary text as a /W2 array of a CIDFont.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fonts/vertical_writing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KorExtract::VerticalGlyphMetricsMap metrics;
  KorExtract::parse_cid_vertical_metrics(std::string(reinterpret_cast<const char*>(data), size),
                                         metrics);
  return 0;
}
