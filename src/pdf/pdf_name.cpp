/*
 * Decodes the "#xx" escapes of a PDF name's bytes and copies every other byte as it stands,
 * keeping a "#" as a plain byte when its next two bytes are not both hexadecimal digits.
 */
#include "pdf/pdf_name.h"

#include "pdf/number_readers.h"

namespace KorExtract {

std::string decode_pdf_name(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '#' && i + 2 < raw.size()) {
      const int hi = hex_digit_value(static_cast<unsigned char>(raw[i + 1]));
      const int lo = hex_digit_value(static_cast<unsigned char>(raw[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(raw[i]);
  }
  return out;
}

}  // namespace KorExtract
