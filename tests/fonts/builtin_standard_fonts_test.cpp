#include "fonts/builtin_standard_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/font_program_face.h"
#include "support/font_fixtures.h"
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

void write_file(const std::filesystem::path& path, const FontProgramBytes& program) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(program.data), static_cast<std::streamsize>(program.size));
}

// A wider program (Courier) planted where the URW files are looked for, and under the names a
// Windows font directory would give, changes no standard font: its widths are those of the
// built-in program. Runs in its own working directory: not in parallel with other tests.
TEST(BuiltinStandardFontsSerial, PlantedFilesChangeNoStandardFont) {
  korvane_test::ScratchDir root("planted-fonts");
  ASSERT_FALSE(root.path().empty());
  const FontProgramBytes courier = builtin_standard_font("NimbusMonoPS-Regular.cff");
  ASSERT_GT(courier.size, 0u);
  const std::filesystem::path urw = std::filesystem::path(root.path()) / "resources/fonts/urw";
  for (const char* file : {"NimbusSans-Regular.cff", "NimbusSans-Bold.cff",
                           "NimbusRoman-Regular.cff"}) {
    write_file(urw / file, courier);
  }
  const std::filesystem::path below = std::filesystem::path(root.path()) / "a/b";
  std::filesystem::create_directories(below);
  for (const char* file : {"C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\times.ttf"}) {
    write_file(below / file, courier);
  }
  korvane_test::WorkingDirectory cwd(below);

  struct Case {
    const char* base_font;
    const char* source;  // empty: no face
    float width_i;       // the width map's entry for 'i'; 0: not checked
  };
  const Case cases[] = {
      {"Helvetica", "built-in NimbusSans-Regular.cff", 0.222f},
      {"ABCDEF+ArialMT", "built-in NimbusSans-Regular.cff", 0.222f},
      {"Arial,Bold", "built-in NimbusSans-Bold.cff", 0.278f},
      {"TimesNewRomanPSMT", "built-in NimbusRoman-Regular.cff", 0.278f},
      // A name that is no standard font finds no file named as a Windows path would be.
      {"MyFont", "", 0},
  };
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const Case& c : cases) {
    std::string source;
    FT_Face face = open_substitute_face(library, c.base_font, &source);
    EXPECT_EQ(source, c.source) << c.base_font;
    if (face != nullptr) FT_Done_Face(face);
    if (c.width_i == 0) continue;
    auto doc = korvane_test::one_font_doc(
        {{5, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.base_font + " >>"}});
    const PageFontWidthMaps widths = doc->get_page_font_width_map(0);
    ASSERT_EQ(widths.count("F1"), 1u) << c.base_font;
    const FontWidthMap& map = *widths.at("F1");
    ASSERT_EQ(map.count('i'), 1u) << c.base_font;
    EXPECT_NEAR(map.at('i'), c.width_i, 1e-4) << c.base_font;
  }
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace KorExtract
