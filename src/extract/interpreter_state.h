// The state of one content-stream interpretation, shared by the interpreter and text showing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmap/code_to_unicode_map.h"
#include "extract/content_operand.h"
#include "extract/glyph_sink.h"
#include "fonts/color_space_def.h"
#include "fonts/glyph_ink_boxes.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"

namespace KorExtract {

// Matrices are a b c d e f in the row-vector convention: (x, y) maps to (a x + c y + e,
// b x + d y + f). out = A x B applies A first; out may alias neither argument.
void multiply_matrix(const float a[6], const float b[6], float out[6]);
void set_identity(float m[6]);

// What q saves and Q restores. The text and line matrices belong here, unlike in PDF itself,
// so a q inside BT ... ET followed by Q also restores the pen.
struct GraphicsTextState {
  float ctm[6] = {1, 0, 0, 1, 0, 0};
  bool has_clip = false;
  Rect clip;
  float text_matrix[6] = {1, 0, 0, 1, 0, 0};
  float line_matrix[6] = {1, 0, 0, 1, 0, 0};
  float font_size = 12;
  std::string font_name = "Unknown";
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scaling = 100;  // percent
  float leading = 0;
  float text_rise = 0;
  // The current font's maps; they point into the caller's maps, which outlive the call. A
  // font selection always sets unicode_map (a name the resources lack gets a fallback map), so
  // it is null only until the first one: text shown then draws nothing.
  const CodeToUnicodeMap* unicode_map = nullptr;
  const FontWidthMap* width_map = nullptr;
  const std::vector<KorCodeSpaceRange>* codespace_ranges = nullptr;
  int code_bytes = 1;
  float default_width = 0.55f;  // em
  bool is_bold = false;
  bool is_italic = false;
  bool is_serif = true;
  bool is_monospace = false;
  float ascent = 0.8f;
  float descent = -0.2f;
  int wmode = 0;  // 1: the font writes vertically, by the metrics of vertical
  // A Type3 font whose matrix turns its glyphs: their boxes span glyph_x0..glyph_x1 (em) along
  // the text's x, whatever their advance.
  bool turned_glyphs = false;
  float glyph_x0 = 0, glyph_x1 = 0;
  const KorFontVerticalMetrics* vertical = nullptr;
  // The ink boxes of the fonts of the resources font_name was chosen from, looked up by that
  // name only for a glyph on an edge; null when there are none.
  const PageFontInkBoxes* ink_box_fonts = nullptr;
  int bidi_carry = 0;
  uint32_t fill_color = 0;
  uint32_t stroke_color = 0;
  // Shared, so that q copies a pointer rather than lookup tables and functions.
  std::shared_ptr<const KorColorSpaceDef> fill_space;
  std::shared_ptr<const KorColorSpaceDef> stroke_space;
  int render_mode = 0;
};

// One glyph of a string being shown, collected before anything is emitted.
struct ShownGlyph {
  int first_code_point = 0;
  std::vector<int> code_points;  // never empty once collected
  float advance = 0;             // em
  float glyph_matrix[6] = {1, 0, 0, 1, 0, 0};
  bool clipped = false;  // never emitted, but the pen still moves
};

// Open marked-content sequences, each with the /ActualText code points not yet given to
// glyphs. Only the innermost entry that still holds code points is ever taken from, so the
// indexes of the entries that hold any form a stack as well: finding that entry takes constant
// time however deep the sequences nest.
class ActualTextStack {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void push(std::vector<int> entry);
  // Removes and returns the top entry.
  std::vector<int> pop();
  // The innermost entry that still holds code points, or null.
  std::vector<int>* innermost_pending();
  // To be called after taking code points from innermost_pending().
  void note_taken();

 private:
  std::vector<std::vector<int>> entries_;
  std::vector<size_t> pending_;  // indexes of entries that hold code points, ascending
};

// Work limits of one page, shared by the page's call and every form call below it.
struct PageBudget {
  size_t forms_left;
  size_t form_bytes_left;
  size_t chars_left;
  InkBoxReader ink_boxes{};  // the glyph ink boxes the page reads
};

struct InterpreterState {
  InterpreterState(GlyphSink& sink_ref, PageBudget& budget_ref)
      : sink(sink_ref), budget(budget_ref) {}

  GlyphSink& sink;
  PageBudget& budget;
  GraphicsTextState gs;
  bool clip_pending = false;
  // Path state: only the box of the points matters, and only when the path becomes a clip.
  bool path_box_valid = false;
  Rect path_box;
  bool has_current_point = false;
  float current_point[2] = {0, 0};
  float subpath_start[2] = {0, 0};

  std::vector<ContentOperand> operands;
  // Buffers of cleared string and array operands, handed to the next string or array read so
  // that decoding them allocates nothing once a page is under way.
  std::vector<std::vector<uint8_t>> spare_string_bytes;
  std::vector<std::vector<ContentOperand>> spare_array_items;
  std::vector<GraphicsTextState> saved_states;
  size_t ignored_saves = 0;  // q operators past the limit, each waiting for its Q
  ActualTextStack actual_text_stack;  // one entry per open BDC or BMC
  size_t ignored_marked = 0;  // BDC and BMC past the limit, each waiting for its EMC
  // Inside optional content that is off: nothing is emitted and no form is run until the
  // marked-content sequence that hid it ends, when the stack is back at hidden_depth entries.
  bool hidden = false;
  size_t hidden_depth = 0;

  // Reused from string to string; glyph_count of them are live.
  std::vector<ShownGlyph> glyphs;
  size_t glyph_count = 0;
};

}  // namespace KorExtract
