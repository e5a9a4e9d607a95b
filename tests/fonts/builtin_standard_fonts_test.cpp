#include "fonts/builtin_standard_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <string>

#include "fonts/font_program_face.h"
#include "support/scratch_dir.h"

namespace KorExtract {
namespace {

TEST(BuiltinStandardFonts, EveryUrwFileIsBuiltIn) {
  struct Case {
    const char* file;
    const char* family;  // part of the program's family name
    bool bold, italic;
  };
  const Case cases[] = {
      {"NimbusSans-Regular.cff", "Sans", false, false},
      {"NimbusSans-Bold.cff", "Sans", true, false},
      {"NimbusSans-Italic.cff", "Sans", false, true},
      {"NimbusSans-BoldItalic.cff", "Sans", true, true},
      {"NimbusRoman-Regular.cff", "Roman", false, false},
      {"NimbusRoman-Bold.cff", "Roman", true, false},
      {"NimbusRoman-Italic.cff", "Roman", false, true},
      {"NimbusRoman-BoldItalic.cff", "Roman", true, true},
      {"NimbusMonoPS-Regular.cff", "Mono", false, false},
      {"NimbusMonoPS-Bold.cff", "Mono", true, false},
      {"NimbusMonoPS-Italic.cff", "Mono", false, true},
      {"NimbusMonoPS-BoldItalic.cff", "Mono", true, true},
      {"StandardSymbolsPS.cff", "Symbols", false, false},
      {"Dingbats.cff", "", false, false},
  };
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const Case& c : cases) {
    const FontProgramBytes program = builtin_standard_font(c.file);
    ASSERT_GT(program.size, 1000u) << c.file;
    EXPECT_EQ(builtin_standard_font(c.file).data, program.data) << c.file;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, program.data, static_cast<FT_Long>(program.size), 0,
                                 &face),
              0)
        << c.file;
    EXPECT_GT(face->num_glyphs, 150) << c.file;
    ASSERT_NE(face->family_name, nullptr) << c.file;
    EXPECT_NE(std::string(face->family_name).find(c.family), std::string::npos)
        << c.file << ": " << face->family_name;
    EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0, c.bold) << c.file;
    EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0, c.italic) << c.file;
    FT_Done_Face(face);
  }
  for (const char* other : {"NimbusSans.cff", "arial.ttf", "", "Helvetica"}) {
    EXPECT_EQ(builtin_standard_font(other).size, 0u) << other;
  }
  EXPECT_EQ(builtin_standard_font(nullptr).data, nullptr);
  FT_Done_FreeType(library);
}

// Without a file to open, the substitute of a standard font or an alias is the built-in
// program; a name that is no standard font gets none. Runs in an empty working directory: not
// in parallel with other tests.
TEST(BuiltinStandardFontsSerial, SubstituteWhenNoFileOpens) {
  korvane_test::ScratchDir empty("no-resources");
  ASSERT_FALSE(empty.path().empty());
  korvane_test::WorkingDirectory cwd(empty.path());
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  struct Case {
    const char* base_font;
    const char* source;  // empty: no face
  };
  const Case cases[] = {
      {"ABCDEF+Helvetica-BoldOblique", "built-in NimbusSans-BoldItalic.cff"},
      {"Arial,Bold", "built-in NimbusSans-Bold.cff"},
      {"TimesNewRomanPS-ItalicMT", "built-in NimbusRoman-Italic.cff"},
      {"CourierNew", "built-in NimbusMonoPS-Regular.cff"},
      {"ZapfDingbats", "built-in Dingbats.cff"},
      {"MyFont", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string source;
    FT_Face face = open_substitute_face(library, c.base_font, &source);
    EXPECT_EQ(face != nullptr, c.source[0] != '\0') << c.base_font;
    EXPECT_EQ(source, c.source) << c.base_font;
    if (face != nullptr) FT_Done_Face(face);
  }
  EXPECT_EQ(open_substitute_face(nullptr, "Helvetica"), nullptr);
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace KorExtract
