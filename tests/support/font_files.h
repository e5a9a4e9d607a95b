// The small TrueType and CFF fonts of tests/fonts/fixtures (made by tools/gen_font_fixtures.py).
#pragma once

#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace korvane_test {

std::string font_fixture_path(const std::string& name);
std::vector<unsigned char> read_font_fixture(const std::string& name);

// The glyph index to character list beside a shapes fixture: index -> UTF-8 character.
std::map<int, std::string> font_fixture_characters(const std::string& name);

// Code points as UTF-8 text, for readable comparisons.
std::string utf8_text(const std::vector<int>& code_points);

// A face on the thread's FreeType library, closed at scope exit. face is null when the
// fixture does not open.
class FixtureFace {
 public:
  explicit FixtureFace(const std::string& name);
  ~FixtureFace();
  FixtureFace(const FixtureFace&) = delete;
  FixtureFace& operator=(const FixtureFace&) = delete;
  FT_Face face = nullptr;
};

}  // namespace korvane_test
