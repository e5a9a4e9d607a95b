// Where the interpreter sends shown glyphs. The page driver sends them to the text extractor;
// tests and tools may record them instead.
#pragma once

#include <cstdint>
#include <string>

namespace KorExtract {

class GlyphSink {
 public:
  virtual ~GlyphSink() = default;
  // At every BT.
  virtual void hint_new_text_obj() = 0;
  // One code point of a shown glyph, with the arguments of KorTextExtractor::add_char.
  virtual void add_char(int unicode, float advance, const float glyph_matrix[6],
                        const std::string& font_name, float font_size, uint32_t color_rgb,
                        bool is_bold, bool is_italic, bool is_serif, bool is_monospace, int wmode,
                        float ascender, float descender, int bidi_rtl, bool starts_glyph) = 0;
};

}  // namespace KorExtract
