/*
 * Maps a PDF base font name to substitute fonts. standard_font_file gives the bundled URW file of
 * a standard family. substitute_standard_font picks a standard font name from descriptor flags.
 * substitute_font_candidates lists paths to try in order, URW files first and Windows fonts after.
 * Names are normalised once by table_name, and bold and italic come from style words found in that
 * name.
 */
#include "fonts/substitute_fonts.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "fonts/font_subset_prefix.h"
#include "pdf/dict_text.h"

namespace KorExtract {

namespace {

bool contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

bool contains_any(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (contains(s, w)) return true;
  }
  return false;
}

// Bold and italic together take priority; with both flags false the regular name is returned.
const char* pick_style(const char* regular, const char* italic, const char* bold,
                       const char* bold_italic, bool is_bold, bool is_italic) {
  if (is_bold && is_italic) return bold_italic;
  if (is_bold) return bold;
  if (is_italic) return italic;
  return regular;
}

// URW families in their order of test: Symbol, Dingbats, Courier, Times, Helvetica.
const char* urw_file(const std::string& name, bool bold, bool italic) {
  // The first family that matches wins. An unknown family returns nullptr, and callers then add no
  // URW paths.
  if (contains_any(name, {"symbol", "standardsymbols"})) return "StandardSymbolsPS.cff";
  if (contains_any(name, {"zapfdingbats", "dingbats"})) return "Dingbats.cff";
  if (contains_any(name, {"courier", "nimbusmono"})) {
    return pick_style("NimbusMonoPS-Regular.cff", "NimbusMonoPS-Italic.cff",
                      "NimbusMonoPS-Bold.cff", "NimbusMonoPS-BoldItalic.cff", bold, italic);
  }
  if (contains_any(name, {"times", "nimbusroman"})) {
    return pick_style("NimbusRoman-Regular.cff", "NimbusRoman-Italic.cff", "NimbusRoman-Bold.cff",
                      "NimbusRoman-BoldItalic.cff", bold, italic);
  }
  if (contains_any(name, {"helvetica", "arial", "nimbussans"})) {
    return pick_style("NimbusSans-Regular.cff", "NimbusSans-Italic.cff", "NimbusSans-Bold.cff",
                      "NimbusSans-BoldItalic.cff", bold, italic);
  }
  return nullptr;
}

// The name as the tables read it: no slash, no subset tag, lower case.
std::string table_name(const char* base_font, size_t length) {
  // A null base_font is read as an empty name, which matches no family.
  return to_lower_copy(
      strip_font_subset_prefix(base_font ? std::string(base_font, length) : std::string()));
}

bool is_bold_name(const std::string& name) {
  // The words are matched anywhere in the lower-cased name, so "arial-boldmt" counts as bold
  // through "bold".
  return contains_any(name, {"bold", "black", "heavy", "demi", "semibold", "-bd", "bdmt"});
}

bool is_italic_name(const std::string& name) { return contains_any(name, {"italic", "oblique"}); }

// Windows families in their order of test: Helvetica, Times, Courier, Symbol. Names such as
// "helvetica-boldoblique" already contain the family and both style words, so the flags pick
// the same file as those names would.
const char* windows_file(const std::string& name, bool bold, bool italic) {
  if (contains(name, "helvetica"))
    return pick_style("arial.ttf", "ariali.ttf", "arialbd.ttf", "arialbi.ttf", bold, italic);
  if (contains(name, "times"))
    return pick_style("times.ttf", "timesi.ttf", "timesbd.ttf", "timesbi.ttf", bold, italic);
  if (contains(name, "courier"))
    return pick_style("cour.ttf", "couri.ttf", "courbd.ttf", "courbi.ttf", bold, italic);
  if (contains(name, "symbol")) return "symbol.ttf";
  return nullptr;
}

}  // namespace

void add_urw_font_candidates(std::vector<std::string>& out, const char* file_name) {
  // The six prefixes cover the working directory and up to five parent levels. "Dingbats.cff"
  // gives "resources/fonts/urw/Dingbats.cff" first and
  // "../../../../../resources/fonts/urw/Dingbats.cff" last.
  static const char* const kPrefixes[] = {"", "../", "../../", "../../../", "../../../../",
                                          "../../../../../"};
  for (const char* prefix : kPrefixes) {
    out.push_back(std::string(prefix) + "resources/fonts/urw/" + file_name);
  }
}

void add_font_style_candidate(const char* regular, const char* italic, const char* bold,
                              const char* bold_italic, bool is_bold, bool is_italic,
                              std::vector<std::string>& out) {
  // Adds the six URW paths of the one file that the style flags pick.
  add_urw_font_candidates(out, pick_style(regular, italic, bold, bold_italic, is_bold, is_italic));
}

void add_font_candidate(std::vector<std::string>& out, const std::string& dir,
                        const char* file_name) {
  // dir is joined without a separator, so it must end in one; windows_font_directory returns such
  // strings or an empty one.
  out.push_back(dir + file_name);
}

const char* standard_font_file(const char* base_font, size_t length) {
  const std::string name = table_name(base_font, length);
  return urw_file(name, is_bold_name(name), is_italic_name(name));
}

std::string substitute_standard_font(const std::string& base_name, bool has_descriptor,
                                     uint32_t flags) {
  // A name already in a URW family is kept as written, so the flags are read only for other names.
  if (standard_font_file(base_name.data(), base_name.size()) != nullptr) return base_name;
  // Without a descriptor there are no flags to read, so Times-Roman is the fallback.
  if (!has_descriptor) return "Times-Roman";
  constexpr uint32_t kFixedPitch = 1, kSerif = 2, kItalic = 64, kForceBold = 0x40000;
  // The name's style words count as written, in their case.
  const bool bold = (flags & kForceBold) != 0 || contains(base_name, "Bold");
  const bool italic = (flags & kItalic) != 0 || contains(base_name, "Italic") ||
                      contains(base_name, "Oblique");
  // Fixed pitch is tested before serif, so flags 3 give Courier. Flags 66 on a name like "Foo"
  // give Times-Italic, and flags 0 give Helvetica.
  if ((flags & kFixedPitch) != 0) {
    return pick_style("Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique", bold,
                      italic);
  }
  if ((flags & kSerif) != 0) {
    return pick_style("Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic", bold,
                      italic);
  }
  return pick_style("Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
                    bold, italic);
}

std::string windows_font_directory() {
#ifdef _WIN32
  // Read on every call: nothing here keeps state.
  if (const char* windir = std::getenv("WINDIR")) return std::string(windir) + "\\Fonts\\";
  return "C:\\Windows\\Fonts\\";
#else
  // Elsewhere "C:\Windows\Fonts\arial.ttf" is a file name in the working directory, and a
  // file planted there would stand in for every font.
  return "";
#endif
}

std::vector<std::string> substitute_font_candidates(const char* base_font, size_t length,
                                                    const std::string& windows_dir) {
  // Candidates come in order: URW paths for the family, then the family's Windows file, then
  // arial.ttf and times.ttf as general fallbacks. An empty windows_dir stops after the URW paths.
  // For "Arial", the URW paths are NimbusSans-Regular.cff. windows_file matches only "helvetica",
  // so arial.ttf and times.ttf follow. For "Helvetica", arial.ttf is listed twice.
  std::vector<std::string> out;
  const std::string name = table_name(base_font, length);
  const bool bold = is_bold_name(name);
  const bool italic = is_italic_name(name);
  if (const char* file = urw_file(name, bold, italic)) add_urw_font_candidates(out, file);
  if (windows_dir.empty()) return out;
  if (const char* file = windows_file(name, bold, italic)) {
    add_font_candidate(out, windows_dir, file);
  }
  add_font_candidate(out, windows_dir, "arial.ttf");
  add_font_candidate(out, windows_dir, "times.ttf");
  return out;
}

std::vector<std::string> find_standard_font_files(const char* base_font, size_t length) {
  // Off Windows the directory is empty, so the list holds URW paths only.
  return substitute_font_candidates(base_font, length, windows_font_directory());
}

}  // namespace KorExtract
