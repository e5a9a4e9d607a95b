/*
 * Gives tests the font fixtures under the source tree: their paths, their raw bytes, the glyph
 * index to character lists beside them, and FreeType faces opened on them. utf8_text turns
 * expected code points into UTF-8 so that comparisons in tests read as text.
 */
#include "support/font_files.h"

#include <fstream>
#include <sstream>

#include "fonts/freetype_library.h"
#include "support/corpus.h"

namespace korvane_test {

std::string font_fixture_path(const std::string& name) {
  return std::string(KORVANE_SOURCE_DIR) + "/tests/fonts/fixtures/" + name;
}

std::vector<unsigned char> read_font_fixture(const std::string& name) {
  return read_file_bytes(font_fixture_path(name));
}

std::map<int, std::string> font_fixture_characters(const std::string& name) {
  std::map<int, std::string> out;
  std::ifstream in(font_fixture_path(name));
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are skipped. A line whose first field is not an
    // integer is ignored, and a repeated index keeps its last character.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int index = 0;
    std::string character;
    if (fields >> index >> character) out[index] = character;
  }
  return out;
}

std::string utf8_text(const std::vector<int>& code_points) {
  std::string out;
  for (int cp : code_points) {
    // Example: 0xE9 takes the two-byte branch and gives 0xC3 0xA9.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

FixtureFace::FixtureFace(const std::string& name) {
  FT_Library library = KorExtract::thread_freetype_library();
  // Without a thread library, face stays null, the same as for a fixture that fails to open.
  if (library == nullptr) return;
  // Any nonzero FreeType error leaves face null, which is the state tests check for.
  if (FT_New_Face(library, font_fixture_path(name).c_str(), 0, &face) != 0) face = nullptr;
}

FixtureFace::~FixtureFace() {
  // Only a face that opened is released, and since copying is deleted it is released once.
  if (face != nullptr) FT_Done_Face(face);
}

}  // namespace korvane_test
