// A box's text as lines of positioned glyphs of one font at one size: shaped with HarfBuzz
// (fragment by fragment through the bidi algorithm when the text holds right-to-left
// characters), broken greedily at spaces to a width, each line in visual order. Left-to-right
// text is shaped in bounded pieces and its lines handed on as they are complete, so that a long
// text never has all its glyphs held at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct hb_font_t;

namespace Korvane {

// One shaped glyph in reading order. Positions are text-space units at the requested size;
// y_offset is positive upwards.
struct LogicalGlyph {
  uint32_t glyph_id = 0;
  float x_advance = 0;
  float y_advance = 0;
  float x_offset = 0;
  float y_offset = 0;
  int32_t level = 0;     // bidi embedding level of its fragment; 0 on the left-to-right path
  uint32_t cluster = 0;  // byte offset into the text, or code point index on the bidi path
};

struct ShapedGlyph {
  uint32_t glyph_id = 0;
  float x_advance = 0;
  float y_advance = 0;
  float x_offset = 0;
  float y_offset = 0;
};

struct ShapedLine {
  std::string text;                 // left empty
  std::vector<ShapedGlyph> glyphs;  // visual order, left to right
  float width = 0;                  // as the line breaker measured it
};

// What the bidi fragment callback shapes into.
struct BidiShapeContext {
  const std::vector<uint32_t>* codepoints = nullptr;
  std::vector<LogicalGlyph>* glyphs = nullptr;
  hb_font_t* font = nullptr;
  float scale = 0;
  // The callback runs inside MuPDF, which no exception may cross: a failure is kept here and
  // thrown once MuPDF has returned.
  std::exception_ptr error;
};

// Receives each line once it is complete; the line is only valid during the call.
using LineSink = std::function<void(const ShapedLine&)>;

// Bytes of left-to-right text shaped at a time: HarfBuzz then holds some 1.3 MB of glyph
// records, where 1 MB of text shaped whole held 40 MB (with the lines written as they are
// complete, the call's own peak went from 65 to 25 MB and 1 MB of text from 12.5 to 9.7 times
// the cost of 100 KB, same run).
inline constexpr size_t kShapingPiece = size_t(32) << 10;

// Hands the lines to sink from top to bottom; "\n" forces a line. font_mutex, when given, is
// held while HarfBuzz uses the font (never while sink runs); else the font's face must not be
// used by another thread meanwhile. piece is the bytes shaped at a time (larger when no safe
// place to cut is found): the lines are those of the text shaped whole.
void shape_text_lines(const std::string& text, hb_font_t* font, float size, float max_width,
                      const LineSink& sink, std::mutex* font_mutex = nullptr,
                      size_t piece = kShapingPiece);

// All the lines at once.
std::vector<ShapedLine> shape_text_lines(const std::string& text, hb_font_t* font, float size,
                                         float max_width);

// Whether text holds a strong right-to-left character (and so takes the bidi path).
bool has_strong_rtl(const std::string& text);

// MuPDF's fragment callback; context is a BidiShapeContext*. Never throws.
void shape_bidi_fragment(const uint32_t* fragment, size_t fragment_len, int level, int script,
                         void* context);

// The run in visual order (levels reversed from the highest down to 1) with the given width.
ShapedLine build_shaped_line(const std::vector<LogicalGlyph>& run, float width);

}  // namespace Korvane
