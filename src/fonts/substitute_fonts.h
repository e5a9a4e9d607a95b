// Substitute font files for fonts that carry no program: paths only, tried in order by the
// caller (the first that FreeType opens is used). Nothing here touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

// The Windows font directory ("<WINDIR>\Fonts\", else "C:\Windows\Fonts\") on Windows;
// empty on other systems, which have none.
std::string windows_font_directory();

// Candidates for a /BaseFont name (with or without its slash): six URW CFF paths relative to
// the working directory and its five nearest parents, or none; then, when windows_dir is not
// empty, at most one specific Windows TrueType file and the Windows arial.ttf and times.ttf.
std::vector<std::string> substitute_font_candidates(const char* base_font, size_t length,
                                                    const std::string& windows_dir);

// The candidates with the system's Windows font directory.
std::vector<std::string> find_standard_font_files(const char* base_font, size_t length);

// The URW file ("NimbusSans-Bold.cff") of the standard font that a /BaseFont name names, with
// the usual aliases (Arial, TimesNewRoman, CourierNew and their style suffixes); null when the
// name names none.
const char* standard_font_file(const char* base_font, size_t length);

// The standard font a renderer draws a font without a program of its own with: the font
// base_name names, when it names one; else Times-Roman for a font without a descriptor, and
// for one with a descriptor (its /Flags given) Courier when it is fixed pitch, Times when it
// is serif, Helvetica otherwise, bold when ForceBold is set or the name says "Bold", italic
// when the Italic flag is set or the name says "Italic" or "Oblique".
std::string substitute_standard_font(const std::string& base_name, bool has_descriptor,
                                     uint32_t flags);

// Appends "resources/fonts/urw/<file_name>" behind "", "../", ... "../../../../../".
void add_urw_font_candidates(std::vector<std::string>& out, const char* file_name);

// Appends the URW candidates of the one file the bold and italic flags pick.
void add_font_style_candidate(const char* regular, const char* italic, const char* bold,
                              const char* bold_italic, bool is_bold, bool is_italic,
                              std::vector<std::string>& out);

// Appends dir + file_name.
void add_font_candidate(std::vector<std::string>& out, const std::string& dir,
                        const char* file_name);

}  // namespace KorExtract
