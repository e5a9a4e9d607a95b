// Builds one extracted page from the code points the content interpreter shows.
//
// Order of use per page: constructor or begin_page, then hint_new_text_obj and add_char in
// content order, then finish_page; get_text renders any finished page. One extractor serves one
// page at a time on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/kor_page.h"

namespace KorExtract {

class KorTextExtractor {
 public:
  KorTextExtractor() = default;

  // Page box (0, 0, width, height); drops the blocks of an earlier page.
  void begin_page(float width, float height);
  // A BT operator: an indented line that follows may open a paragraph.
  void hint_new_text_obj();

  // One code point of a shown glyph. unicode -1 is ignored. advance is in em (0 for the
  // further code points of a glyph); glyph_matrix is the text rendering matrix a b c d e f.
  // bidi_rtl: 1 right-to-left; negative counts as 0, otherwise only the lowest bit counts.
  // starts_glyph is false for a ligature's further letters and extra /ActualText code points.
  // Defined here so that a caller's call reaches add_char_imp directly: one call per character
  // less.
  void add_char(int unicode, float advance, const float glyph_matrix[6],
                const std::string& font_name, float font_size, uint32_t color_rgb, bool is_bold,
                bool is_italic, bool is_serif, bool is_monospace, int wmode, float ascender,
                float descender, int bidi_rtl, bool starts_glyph) {
    if (unicode == -1) return;
    const GlyphKind kind = starts_glyph ? GlyphKind::first : GlyphKind::continuation;
    const int bidi = bidi_rtl < 0 ? 0 : (bidi_rtl & 1);
    add_char_imp(unicode, kind, advance, glyph_matrix, font_name, font_size, color_rgb, is_bold,
                 is_italic, is_serif, is_monospace, wmode, ascender, descender, bidi);
  }

  // Line and block boxes, right-to-left lines in reading order; returns a copy and keeps the
  // finished blocks. A second call without characters added in between returns the same page.
  KorPage finish_page();
  // finish_page, but hands the finished blocks out by move instead of copying them, for a
  // caller that drops the extractor next; the extractor holds no blocks afterwards.
  KorPage take_finished_page();

  // UTF-8 text of a finished page: "\n" between lines, "\n\n" between blocks, hyphenated
  // line ends joined. Reads only page.
  std::string get_text(const KorPage& page) const;

 private:
  struct Point {
    float x = 0;
    float y = 0;
  };
  // Position of a line within blocks_; block < 0 when there is none.
  struct LineRef {
    std::ptrdiff_t block = -1;
    std::ptrdiff_t line = -1;
  };
  enum class GlyphKind { first, continuation };
  // What add_char_imp hands from one step to the next for the glyph being added.
  struct Glyph;

  void add_char_imp(int unicode, GlyphKind kind, float advance, const float glyph_matrix[6],
                    const std::string& font_name, float font_size, uint32_t color_rgb,
                    bool is_bold, bool is_italic, bool is_serif, bool is_monospace, int wmode,
                    float ascender, float descender, int bidi);
  void open_block(const Glyph& glyph);
  void open_line(const Glyph& glyph);
  void append_glyph(const Glyph& glyph);
  void append_synthetic_space(const Glyph& glyph);
  void append_continuation(const Glyph& glyph);
  // A character of the glyph's values at the end of the current line; the caller places it.
  KorChar& new_char(const Glyph& glyph);
  // Hands the characters of the open line to it.
  void close_open_line();
  // Boxes, reading order and empty blocks, in place and once per page.
  void finish_blocks();
  void note_last_char(int unicode, int bidi);

  Rect page_box_;
  std::vector<KorBlock> blocks_;
  // The characters of the open line, the last line of blocks_, until it closes: one buffer
  // reused for every line, so a line's characters are allocated once and moved once rather
  // than moved again each time the line grows.
  std::vector<KorChar> open_line_chars_;
  LineRef last_char_line_;
  int32_t last_code_ = 32;
  int32_t last_bidi_ = 0;
  Point last_end_;
  Point last_origin_;
  Point line_start_;
  bool join_hyphenated_ = true;
  bool new_text_object_ = true;
  bool line_starts_with_bullet_ = false;
  // Reordering a finished line again would undo or scramble its reading order.
  bool finished_ = false;
};

}  // namespace KorExtract
