/*
 * Groups one line's characters into spans. Walking the characters in order, each one joins the
 * last span when its style matches that span's; otherwise it starts a new span that copies its
 * style and the line's writing mode. A space that opens the second span, right after a first span
 * that is a label, is flagged as a marker, and while it stands alone no non-space character may
 * join it. Spans keep pointers to the line's characters and widen their box as each character
 * joins.
 */
#include "module/output_span.h"

#include <algorithm>
#include <cmath>

#include "fonts/display_matrix.h"

namespace KorExtract {

namespace {

constexpr int32_t kSpace = 0x20;
// Sizes 10.0 and 10.005 match; 10.0 and 10.02 do not.
constexpr float kSizeTolerance = 0.01f;

// The wmode test compares the span with the line, and in build_line_spans it always holds because
// every span takes the line's wmode.
bool has_style(const OutputSpan& span, const KorChar& c, int32_t line_wmode) {
  // A NaN size difference counts as within the tolerance.
  return c.font == span.font && !(std::fabs(span.size - c.size) > kSizeTolerance) &&
         c.color == span.color && c.is_bold == span.is_bold &&
         c.is_italic == span.is_italic && c.is_serif == span.is_serif &&
         c.is_monospace == span.is_monospace && c.synthetic == span.synthetic &&
         span.wmode == line_wmode;
}

bool is_digit(int32_t cp) { return cp >= '0' && cp <= '9'; }
bool is_letter(int32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'); }

// All ASCII digits, or exactly one ASCII letter.
bool is_label(const OutputSpan& span) {
  // A lone digit passes the check below as well; "1a" passes neither check.
  if (span.chars.size() == 1 && is_letter(span.chars[0]->unicode)) return true;
  return std::all_of(span.chars.begin(), span.chars.end(),
                     [](const KorChar* c) { return is_digit(c->unicode); });
}

// The result has no characters and no box yet, so add_char must follow at once.
OutputSpan start_span(const KorChar& c, int32_t line_wmode, bool marker) {
  OutputSpan span;
  span.font = c.font;
  span.size = c.size;
  span.ascender = c.ascender;
  span.descender = c.descender;
  span.color = c.color;
  span.is_bold = c.is_bold;
  span.is_italic = c.is_italic;
  span.is_serif = c.is_serif;
  span.is_monospace = c.is_monospace;
  span.synthetic = c.synthetic;
  span.marker = marker;
  span.wmode = line_wmode;
  return span;
}

// Stores the character's address, so the line must outlive the span.
void add_char(OutputSpan& span, const KorChar& c) {
  span.chars.push_back(&c);
  const Rect box = quad_bbox(c.quad);
  // The first character's box replaces the starting box instead of joining it, so that box never
  // enters the union.
  span.bbox = span.chars.size() == 1 ? box : rect_union(span.bbox, box);
}

}  // namespace

std::vector<OutputSpan> build_line_spans(const KorLine& line) {
  std::vector<OutputSpan> spans;
  // Once per line: a span per character at most, so adding spans never reallocates.
  spans.reserve(line.chars.size());
  for (size_t i = 0; i < line.chars.size(); ++i) {
    const KorChar& c = line.chars[i];
    if (!spans.empty()) {
      OutputSpan& last = spans.back();
      // Only a marker span that holds a single space refuses a non-space; once it holds two
      // spaces, a matching letter may join it.
      const bool lone_marked_space = last.marker && last.chars.size() == 1 &&
                                     last.chars[0]->unicode == kSpace && c.unicode != kSpace;
      if (has_style(last, c, line.wmode) && !lone_marked_space) {
        add_char(last, c);
        continue;
      }
    }
    // Example: "12" and then a space in another style. Span 0 is the label, and the space opens
    // span 1 as a marker, so a following "A" opens span 2 even if it shares the space's style. A
    // space in the label's own style joins span 0 and no marker is made.
    const bool marker = c.unicode == kSpace && spans.size() == 1 && is_label(spans[0]);
    spans.push_back(start_span(c, line.wmode, marker));
    add_char(spans.back(), c);
  }
  return spans;
}

}  // namespace KorExtract
