// PDF names as readers compare them: "#xx" in a name's bytes stands for the byte xx, so
// "/F#6d0" and "/Fm0" are one name.
#pragma once

#include <string>
#include <string_view>

namespace KorExtract {

// The name's bytes (without its slash) with every "#" followed by two hexadecimal digits
// replaced by that byte; a "#" not followed by two digits stands for itself.
std::string decode_pdf_name(std::string_view raw);

// Whether raw holds a "#" at all: most names hold none and need no copy to compare.
inline bool name_has_escapes(std::string_view raw) {
  return raw.find('#') != std::string_view::npos;
}

// The name as readers compare it: raw itself when it holds no escape, else its decoding, kept
// in scratch.
inline const std::string& compared_name(const std::string& raw, std::string& scratch) {
  if (!name_has_escapes(raw)) return raw;
  scratch = decode_pdf_name(raw);
  return scratch;
}

}  // namespace KorExtract
