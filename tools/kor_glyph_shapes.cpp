// How the glyph-shape recogniser reads whole typefaces: for each font file given, every
// template character that the font maps through its Unicode charmap is rendered and read, and
// the share read right, refused (no value) and read wrong is printed, per font and over all.
// With --symbols, the font's glyphs of arrows, geometric shapes, box drawing, dingbats and
// mathematical operators are read instead: every value given there is a wrong guess.
//
//   kor_glyph_shapes [--symbols] FONT.ttf...
// The templates' own typefaces are listed in src/data/glyph_templates_fonts.txt.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/glyph_templates.h"
#include "fonts/freetype_library.h"
#include "fonts/glyph_shape_recognizer.h"

namespace {

int decode_one(const char* text) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  if (s[0] < 0x80) return s[0];
  if ((s[0] & 0xE0) == 0xC0) return (s[0] & 0x1F) << 6 | (s[1] & 0x3F);
  return (s[0] & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
}

struct Tally {
  long right = 0, refused = 0, wrong = 0;
  long total() const { return right + refused + wrong; }
  void add(const Tally& t) { right += t.right, refused += t.refused, wrong += t.wrong; }
  void print(const char* what) const {
    const double n = total() > 0 ? static_cast<double>(total()) : 1.0;
    std::printf("%s: %ld glyphs, right %ld (%.3f), no value %ld (%.3f), wrong %ld (%.3f)\n", what,
                total(), right, right / n, refused, refused / n, wrong, wrong / n);
  }
};

std::vector<int> characters(bool symbols) {
  std::vector<int> out;
  if (symbols) {
    for (const auto [lo, hi] : {std::pair{0x2190, 0x21FF}, {0x2200, 0x22FF}, {0x2500, 0x25FF},
                                {0x2600, 0x26FF}, {0x2700, 0x27BF}}) {
      for (int c = lo; c <= hi; ++c) out.push_back(c);
    }
    return out;
  }
  for (size_t i = 0; i < KorExtract::kGlyphTemplateSetSize; ++i) {
    if (std::strcmp(KorExtract::glyph_template_table[i].text, " ") != 0) {
      out.push_back(decode_one(KorExtract::glyph_template_table[i].text));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  bool symbols = false;
  std::vector<std::string> fonts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--symbols") == 0) {
      symbols = true;
    } else {
      fonts.emplace_back(argv[i]);
    }
  }
  if (fonts.empty()) {
    std::fprintf(stderr, "usage: kor_glyph_shapes [--symbols] FONT.ttf...\n");
    return 2;
  }
  FT_Library library = KorExtract::thread_freetype_library();
  if (library == nullptr) return 1;
  Tally all;
  for (const std::string& path : fonts) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      std::fprintf(stderr, "%s: does not open\n", path.c_str());
      return 1;
    }
    Tally tally;
    for (const int c : characters(symbols)) {
      const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
      if (glyph == 0) continue;
      const std::vector<int> got = KorExtract::run_micro_ocr_on_glyph(face, static_cast<int>(glyph));
      if (got.empty()) {
        ++tally.refused;
      } else if (!symbols && got.size() == 1 && got[0] == c) {
        ++tally.right;
      } else {
        ++tally.wrong;
      }
    }
    FT_Done_Face(face);
    const size_t slash = path.find_last_of('/');
    tally.print(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    all.add(tally);
  }
  all.print("all");
  return 0;
}
