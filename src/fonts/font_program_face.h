// A font's program opened as a FreeType face: the embedded program, else a substitute.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/freetype_library.h"
#include "pdf/document.h"

namespace KorExtract {

// Tries /FontFile2, /FontFile, /FontFile3 of the descriptor (decoded; the stored bytes when
// decoding gives nothing), then a substitute: with `drawn`, the one a renderer draws the font
// with (substitute_standard_font: the standard font base_name names, else the one the
// descriptor's flags pick), else the standard font base_name names, if any. `program` backs a
// face opened from memory: release it only after FT_Done_Face. Null when nothing opens.
// `source`, when given, names what opened: "object N" or "file PATH".
FT_Face open_font_program_face(KorPdfDocument& doc, FT_Library library,
                               const std::string& descriptor, const std::string& base_name,
                               std::vector<uint8_t>& program, std::string* source = nullptr,
                               bool drawn = false);

// The substitute for a font without a usable program: the standard font's program built into
// the module when base_name names one, else the first of its substitute files that opens.
// Null when neither opens. `source` as above, or "built-in FILE".
FT_Face open_substitute_face(FT_Library library, const std::string& base_name,
                             std::string* source = nullptr);

// Closes the face first, then drops the bytes behind it.
class FontProgramFace {
 public:
  // drawn: as open_font_program_face's.
  FontProgramFace(KorPdfDocument& doc, FT_Library library, const std::string& descriptor,
                  const std::string& base_name, bool drawn = false)
      : face(open_font_program_face(doc, library, descriptor, base_name, program_, &source,
                                    drawn)) {}
  ~FontProgramFace() {
    if (face != nullptr) FT_Done_Face(face);
  }
  FontProgramFace(const FontProgramFace&) = delete;
  FontProgramFace& operator=(const FontProgramFace&) = delete;

  // A face that stands in for the font rather than being its own program.
  bool is_substitute() const { return face != nullptr && source.rfind("object ", 0) != 0; }

 private:
  std::vector<uint8_t> program_;  // declared first: it must outlive the face

 public:
  std::string source;  // what opened, as open_font_program_face names it
  FT_Face face = nullptr;
};

}  // namespace KorExtract
