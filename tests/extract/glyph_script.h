// Drives a KorTextExtractor from a list of glyphs and prints the page compactly, so that a
// test case is one row: the glyphs in, the layout out.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "extract/kor_page.h"
#include "extract/text_extractor.h"

namespace korvane_test {

struct ScriptGlyph {
  int unicode = 'a';
  float x = 0;  // pen position
  float y = 100;
  float advance = 0.5f;  // em
  int bidi = 0;
  bool starts_glyph = true;
  bool text_object = false;  // hint_new_text_obj before this glyph
  int wmode = 0;
  // Linear part a b c d of the glyph matrix; the default is an upright 10-unit glyph.
  std::array<float, 4> axes = {10, 0, 0, 10};
  float font_size = 10;

  ScriptGlyph after_bt() const { return with([](ScriptGlyph& g) { g.text_object = true; }); }
  ScriptGlyph with_bidi(int value) const { return with([=](ScriptGlyph& g) { g.bidi = value; }); }
  ScriptGlyph with_advance(float em) const { return with([=](ScriptGlyph& g) { g.advance = em; }); }
  // A further code point of the glyph before it: no advance.
  ScriptGlyph continuation() const {
    return with([](ScriptGlyph& g) {
      g.starts_glyph = false;
      g.advance = 0;
    });
  }
  ScriptGlyph vertical() const { return with([](ScriptGlyph& g) { g.wmode = 1; }); }
  ScriptGlyph with_axes(float a, float b, float c, float d) const {
    return with([=](ScriptGlyph& g) { g.axes = {a, b, c, d}; });
  }
  ScriptGlyph with_font_size(float size) const {
    return with([=](ScriptGlyph& g) { g.font_size = size; });
  }

 private:
  template <class Change>
  ScriptGlyph with(Change change) const {
    ScriptGlyph copy = *this;
    change(copy);
    return copy;
  }
};

inline void add_glyphs(KorExtract::KorTextExtractor& extractor,
                       const std::vector<ScriptGlyph>& glyphs) {
  for (const ScriptGlyph& g : glyphs) {
    if (g.text_object) extractor.hint_new_text_obj();
    const float matrix[6] = {g.axes[0], g.axes[1], g.axes[2], g.axes[3], g.x, g.y};
    extractor.add_char(g.unicode, g.advance, matrix, "F1", g.font_size, 0x102030, false, false,
                       false, false, g.wmode, 0.75f, -0.25f, g.bidi, g.starts_glyph);
  }
}

inline KorExtract::KorPage finish_glyphs(const std::vector<ScriptGlyph>& glyphs) {
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(600, 800);
  add_glyphs(extractor, glyphs);
  return extractor.finish_page();
}

inline void append_utf8_for_test(std::string& out, int c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Writes each character with put, "|" between lines and "||" between blocks.
template <class Put>
std::string print_page(const KorExtract::KorPage& page, Put put) {
  std::string out;
  for (size_t b = 0; b < page.blocks.size(); ++b) {
    if (b > 0) out += "||";
    const auto& lines = page.blocks[b].lines;
    for (size_t l = 0; l < lines.size(); ++l) {
      if (l > 0) out += "|";
      for (const auto& ch : lines[l].chars) put(out, ch);
    }
  }
  return out;
}

// The characters in stored order, "_" for a synthetic space.
inline std::string layout(const KorExtract::KorPage& page) {
  return print_page(page, [](std::string& out, const KorExtract::KorChar& ch) {
    if (ch.synthetic) {
      out += "_";
    } else {
      append_utf8_for_test(out, ch.unicode);
    }
  });
}

// The bidi value of every character, in the shape of layout().
inline std::string bidi_values(const KorExtract::KorPage& page) {
  return print_page(page, [](std::string& out, const KorExtract::KorChar& ch) {
    out += std::to_string(ch.bidi);
  });
}

}  // namespace korvane_test
