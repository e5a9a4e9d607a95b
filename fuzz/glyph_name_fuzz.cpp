// Glyph names of any bytes: no crash or undefined behaviour, whatever numbers they spell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cmap/glyph_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  (void)KorExtract::glyph_name_to_unicode(name);
  (void)KorExtract::parse_hex_digits(name.data(), name.size());
  return 0;
}
