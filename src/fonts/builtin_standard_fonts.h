// The programs of the standard fonts that are linked into the module with MuPDF: the same URW
// fonts that the substitute-font lookup looks for as files, so that a font without a program
// of its own gets the same widths, glyph names and shapes wherever the process runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KorExtract {

struct FontProgramBytes {
  const uint8_t* data = nullptr;  // static: lives as long as the process
  size_t size = 0;
};

// The built-in program of a URW file name as standard_font_file gives it
// ("NimbusSans-Bold.cff"); empty for any other name.
FontProgramBytes builtin_standard_font(const char* urw_file_name);

}  // namespace KorExtract
