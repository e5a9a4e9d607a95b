// ToUnicode and codespace reading of arbitrary CMap bytes: no crash, hang or runaway memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cmap/codespace_ranges.h"
#include "cmap/tounicode_cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  (void)KorExtract::parse_tounicode_cmap(bytes);
  (void)KorExtract::parse_cmap_codespace_ranges(bytes);
  return 0;
}
