/*
 * Tests how substitute font files are chosen for a font's base name. It checks the candidate list
 * built for a given Windows font directory, how that directory comes from WINDIR, and that
 * FreeType can open the bundled URW files from the working directory or from up to five parent
 * directories. Each expected list holds the URW file under six relative prefixes, then a Windows
 * file matching the style when one exists, then the general Windows fallbacks. The serial tests
 * change process-wide state, the environment and the working directory, so they must not run in
 * parallel with other tests.
 */
#include "fonts/substitute_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/urw_font_tree.h"

namespace KorExtract {
namespace {

using Paths = std::vector<std::string>;

// Builds the list using whatever Windows directory the environment gives; the WINDIR test shows it
// matches the explicit list with that directory appended.
std::vector<std::string> files(const std::string& name) {
  return find_standard_font_files(name.data(), name.size());
}

// Six prefixes cover the working directory and up to five parents, so each URW name expands to six
// paths; the FreeType test relies on five levels up being the last one reachable.
Paths urw(const std::string& file) {
  Paths out;
  for (const char* p : {"", "../", "../../", "../../../", "../../../../", "../../../../../"}) {
    out.push_back(std::string(p) + "resources/fonts/urw/" + file);
  }
  return out;
}

// Takes the left list by value, so expected lists can be written as sums such as urw(...) +
// Paths{...} + general.
Paths operator+(Paths a, const Paths& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Sets or clears WINDIR for one test and puts the old value back.
class WindirGuard {
 public:
  // Saves the old value before changing it; a null value unsets the variable instead of setting it
  // empty, because on Windows the empty value is a case of its own.
  explicit WindirGuard(const char* value) {
    if (const char* old = std::getenv("WINDIR")) old_ = old;
    if (value) {
      setenv("WINDIR", value, 1);
    } else {
      unsetenv("WINDIR");
    }
  }
  ~WindirGuard() {
    if (old_) {
      setenv("WINDIR", old_->c_str(), 1);
    } else {
      unsetenv("WINDIR");
    }
  }

 private:
  // Stays empty when WINDIR was unset at construction, so the destructor unsets it again rather
  // than writing an empty string.
  std::optional<std::string> old_;
};

// The lists as a Windows system gives them, its font directory named.
TEST(SubstituteFontFiles, CandidateLists) {
  const std::string w = "C:\\Windows\\Fonts\\";
  auto candidates = [&w](const std::string& name) {
    return substitute_font_candidates(name.data(), name.size(), w);
  };
  // Ends every list, even for an unknown or empty name.
  const Paths general = {w + "arial.ttf", w + "times.ttf"};
  struct Case {
    std::string base_font;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"/ABCDEF+Helvetica-BoldOblique",
       urw("NimbusSans-BoldItalic.cff") + Paths{w + "arialbi.ttf"} + general},
      {"Arial,Bold", urw("NimbusSans-Bold.cff") + general},
      {"Helvetica", urw("NimbusSans-Regular.cff") + Paths{w + "arial.ttf"} + general},
      {"Helvetica-Black", urw("NimbusSans-Bold.cff") + Paths{w + "arialbd.ttf"} + general},
      {"Helvetica-Oblique", urw("NimbusSans-Italic.cff") + Paths{w + "ariali.ttf"} + general},
      {"Symbol", urw("StandardSymbolsPS.cff") + Paths{w + "symbol.ttf"} + general},
      {"ZapfDingbats", urw("Dingbats.cff") + general},
      {"TimesNewRomanPS-BoldItalicMT",
       urw("NimbusRoman-BoldItalic.cff") + Paths{w + "timesbi.ttf"} + general},
      {"Times-Roman", urw("NimbusRoman-Regular.cff") + Paths{w + "times.ttf"} + general},
      {"Times-Italic", urw("NimbusRoman-Italic.cff") + Paths{w + "timesi.ttf"} + general},
      {"Courier-Bold", urw("NimbusMonoPS-Bold.cff") + Paths{w + "courbd.ttf"} + general},
      {"Courier-BoldOblique", urw("NimbusMonoPS-BoldItalic.cff") + Paths{w + "courbi.ttf"} + general},
      {"CourierNewPSMT", urw("NimbusMonoPS-Regular.cff") + Paths{w + "cour.ttf"} + general},
      {"NimbusMonoPS-Italic", urw("NimbusMonoPS-Italic.cff") + general},
      {"ArialMT-BdMT", urw("NimbusSans-Bold.cff") + general},
      // The URW table tests Symbol before the others, the Windows table Helvetica first.
      {"HelveticaSymbol", urw("StandardSymbolsPS.cff") + Paths{w + "arial.ttf"} + general},
      {"MyFont", general},
      {"", general},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(candidates(c.base_font), c.expected) << c.base_font;
    // The built-in program stands in for the same URW file.
    const char* file = standard_font_file(c.base_font.data(), c.base_font.size());
    const std::string urw_dir = "resources/fonts/urw/";
    // An rfind at position 0 tests whether the first expected path starts with the bare URW
    // directory; names with no URW file, such as "MyFont", must then get a null
    // standard_font_file.
    const bool has_urw = c.expected.front().rfind(urw_dir, 0) == 0;
    EXPECT_EQ(file != nullptr, has_urw) << c.base_font;
    if (file != nullptr && has_urw) {
      EXPECT_EQ(urw_dir + file, c.expected.front()) << c.base_font;
    }
  }
  // A null name with zero length gives the same list as the empty name.
  EXPECT_EQ(substitute_font_candidates(nullptr, 0, w), general);
}

// WINDIR names the directory where Windows has one. Elsewhere there is none, whatever WINDIR
// says: a Windows path would be a file name in the working directory.
TEST(SubstituteFontFilesSerial, WindowsDirectoryFromTheEnvironment) {
  struct Case {
    const char* windir;  // null: unset
    std::string directory;
  };
#ifdef _WIN32
  const Case cases[] = {{"D:\\W", "D:\\W\\Fonts\\"},
                        {"", "\\Fonts\\"},
                        {nullptr, "C:\\Windows\\Fonts\\"}};
#else
  // Off Windows the directory is empty for every value, including a real path like "/tmp".
  const Case cases[] = {{"D:\\W", ""}, {"", ""}, {nullptr, ""}, {"/tmp", ""}};
#endif
  for (const Case& c : cases) {
    WindirGuard windir(c.windir);
    EXPECT_EQ(windows_font_directory(), c.directory) << (c.windir ? c.windir : "unset");
    const Paths windows =
        c.directory.empty()
            ? Paths{}
            : Paths{c.directory + "cour.ttf", c.directory + "arial.ttf", c.directory + "times.ttf"};
    EXPECT_EQ(files("Courier"), urw("NimbusMonoPS-Regular.cff") + windows);
    // With no Windows directory an unknown name gets no candidates; with one it gets only the two
    // general fallbacks.
    EXPECT_EQ(files("MyFont").size(), c.directory.empty() ? 0u : 2u);
  }
}

// The first candidate that FreeType opens, as the font stages use the list; empty when none.
std::string first_opening(FT_Library library, const std::string& base_font, long& style_flags) {
  for (const std::string& path : files(base_font)) {
    FT_Face face = nullptr;
    // A nonzero return means FreeType could not open that path, for example a prefix that points
    // outside the tree, so the next candidate is tried.
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) continue;
    // Read before FT_Done_Face releases the face.
    style_flags = face->style_flags;
    FT_Done_Face(face);
    return path;
  }
  return "";
}

// Runs in its own working directory: not in parallel with other tests.
TEST(SubstituteFontFilesSerial, FoundFromTheWorkingDirectoryAndItsParents) {
  korvane_test::TempDir root;
  std::string error;
  ASSERT_TRUE(korvane_test::make_urw_font_tree(root.path(), error)) << error;
  const std::filesystem::path five_down = std::filesystem::path(root.path()) / "a/b/c/d/e";
  // The extra "f" directory is six levels below root, one more than the deepest prefix urw()
  // tries.
  std::filesystem::create_directories(five_down / "f");

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  struct Case {
    std::string base_font;
    std::string file;  // under resources/fonts/urw/, empty when nothing opens
    bool bold, italic;
  };
  const std::vector<Case> cases = {
      {"ABCDEF+Helvetica-BoldOblique", "NimbusSans-BoldItalic.cff", true, true},
      {"Arial,Bold", "NimbusSans-Bold.cff", true, false},
      {"Times-Roman", "NimbusRoman-Regular.cff", false, false},
      {"Times-Italic", "NimbusRoman-Italic.cff", false, true},
      {"Courier", "NimbusMonoPS-Regular.cff", false, false},
      {"Symbol", "StandardSymbolsPS.cff", false, false},
      {"ZapfDingbats", "Dingbats.cff", false, false},
      {"MyFont", "", false, false},
  };
  struct Place {
    std::filesystem::path dir;
    std::string prefix;  // empty optional: nothing opens from there
    bool reachable;
  };
  const std::vector<Place> places = {
      {root.path(), "", true},
      {std::filesystem::path(root.path()) / "a/b", "../../", true},
      {five_down, "../../../../../", true},
      {five_down / "f", "", false},  // six levels down is out of reach
  };
  for (const Place& place : places) {
    korvane_test::WorkingDirectory cwd(place.dir);
    for (const Case& c : cases) {
      long style = 0;
      const std::string found = first_opening(library, c.base_font, style);
      // Unknown names, and the place out of reach, expect no file at all.
      const std::string expected =
          c.file.empty() || !place.reachable ? "" : place.prefix + "resources/fonts/urw/" + c.file;
      EXPECT_EQ(found, expected) << c.base_font << " from " << place.dir;
      if (found.empty()) continue;
      // FreeType reads bold and italic from the opened file, which confirms the style variant that
      // was chosen.
      EXPECT_EQ((style & FT_STYLE_FLAG_BOLD) != 0, c.bold) << c.base_font;
      EXPECT_EQ((style & FT_STYLE_FLAG_ITALIC) != 0, c.italic) << c.base_font;
    }
  }
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace KorExtract
