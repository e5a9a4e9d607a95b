// Spans: maximal runs of a line's characters that share one style, as the page outputs
// report them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/kor_char.h"
#include "extract/kor_line.h"
#include "fonts/page_geometry.h"

namespace KorExtract {

struct OutputSpan {
  // Style of the span's first character.
  std::string font;
  float size = 0;
  float ascender = 0.8f;
  float descender = -0.2f;
  uint32_t color = 0;
  bool is_bold = false;
  bool is_italic = false;
  bool is_serif = false;
  bool is_monospace = false;
  bool synthetic = false;
  // A space right after a leading label ("12", "a"): it stays alone so the label stands out.
  bool marker = false;
  int32_t wmode = 0;
  Rect bbox;  // union of the characters' quad boxes, user space
  // Into the line's characters: the extracted page must outlive its spans.
  std::vector<const KorChar*> chars;
};

// The spans of one line in character order; an empty line gives none.
std::vector<OutputSpan> build_line_spans(const KorLine& line);
// Spans point into the line, so a temporary line would leave them dangling.
std::vector<OutputSpan> build_line_spans(const KorLine&& line) = delete;

}  // namespace KorExtract
