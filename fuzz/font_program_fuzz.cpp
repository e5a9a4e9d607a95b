// A font program of arbitrary bytes through everything the Unicode recovery asks of it: the
// charmap and glyph-name table, the fill of missing codes and the shape recogniser. FreeType
// parses the bytes; our side must stay inside every outline, bitmap and table it hands out.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fonts/font_program_unicode.h"
#include "fonts/freetype_library.h"
#include "fonts/glyph_shape_recognizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FT_Library library = KorExtract::thread_freetype_library();
  FT_Face face = nullptr;
  if (library == nullptr ||
      FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face) != 0) {
    return 0;
  }
  const std::map<int, std::string> differences = {{65, "A"}, {66, "g3"}, {67, "uni0041"}};
  KorExtract::CodeToUnicodeMap map;
  KorExtract::fill_missing_codes_from_face(face, {}, differences, "Fuzz", map);
  KorExtract::FontProgramCodes identity{KorExtract::FontProgramCodes::Kind::identity, {}};
  if (face->num_glyphs <= 512) KorExtract::fill_missing_codes_from_face(face, identity, {}, "F", map);
  for (int g = 0; g < 8 && g < face->num_glyphs; ++g) (void)KorExtract::run_micro_ocr_on_glyph(face, g);
  FT_Done_Face(face);
  return 0;
}
