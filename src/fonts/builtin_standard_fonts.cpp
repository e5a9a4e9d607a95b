/*
 * Maps URW font file names to the standard-14 font programs compiled into MuPDF.
 * look_up_builtin_fonts asks MuPDF for each standard name inside run_mupdf_guarded and keeps the
 * pointer and size. builtin_standard_font fills that array once, on its first call, then finds the
 * file name by a linear strcmp and returns the entry at the same index.
 */
#include "fonts/builtin_standard_fonts.h"

#include <array>
#include <cstring>

#include "fonts/mupdf_context.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace KorExtract {
namespace {

struct BuiltinFont {
  const char* urw_file;
  const char* standard_name;  // the name MuPDF knows it by
};

// The same index i links a file name here to its slot in the lookup result array.
constexpr std::array<BuiltinFont, 14> kBuiltinFonts = {{
    {"NimbusSans-Regular.cff", "Helvetica"},
    {"NimbusSans-Bold.cff", "Helvetica-Bold"},
    {"NimbusSans-Italic.cff", "Helvetica-Oblique"},
    {"NimbusSans-BoldItalic.cff", "Helvetica-BoldOblique"},
    {"NimbusRoman-Regular.cff", "Times-Roman"},
    {"NimbusRoman-Bold.cff", "Times-Bold"},
    {"NimbusRoman-Italic.cff", "Times-Italic"},
    {"NimbusRoman-BoldItalic.cff", "Times-BoldItalic"},
    {"NimbusMonoPS-Regular.cff", "Courier"},
    {"NimbusMonoPS-Bold.cff", "Courier-Bold"},
    {"NimbusMonoPS-Italic.cff", "Courier-Oblique"},
    {"NimbusMonoPS-BoldItalic.cff", "Courier-BoldOblique"},
    {"StandardSymbolsPS.cff", "Symbol"},
    {"Dingbats.cff", "ZapfDingbats"},
}};

// The data is static in the module, so it is looked up once per process.
std::array<FontProgramBytes, kBuiltinFonts.size()> look_up_builtin_fonts() {
  // The array is value-initialised, so a font MuPDF does not return stays null with size zero,
  // which callers receive as empty.
  std::array<FontProgramBytes, kBuiltinFonts.size()> found{};
  run_mupdf_guarded([&found](fz_context* ctx) {
    for (size_t i = 0; i < kBuiltinFonts.size(); ++i) {
      int size = 0;
      const unsigned char* data = fz_lookup_base14_font(ctx, kBuiltinFonts[i].standard_name, &size);
      // A null pointer or a non-positive size leaves the slot empty.
      if (data != nullptr && size > 0) found[i] = {data, static_cast<size_t>(size)};
    }
  });
  return found;
}

}  // namespace

FontProgramBytes builtin_standard_font(const char* urw_file_name) {
  // A null name is refused here because strcmp needs two valid strings.
  if (urw_file_name == nullptr) return {};
  // The lookup runs only on the first call. C++ runs the initialisation of a function-local static
  // once, even if threads make that first call at the same time.
  static const std::array<FontProgramBytes, kBuiltinFonts.size()> programs =
      look_up_builtin_fonts();
  for (size_t i = 0; i < kBuiltinFonts.size(); ++i) {
    // The match is exact and case-sensitive, so "nimbussans-bold.cff" finds nothing.
    if (std::strcmp(kBuiltinFonts[i].urw_file, urw_file_name) == 0) return programs[i];
  }
  return {};
}

}  // namespace KorExtract
