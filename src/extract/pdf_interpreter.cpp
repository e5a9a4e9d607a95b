// The content interpreter: graphics and text state, an axis-parallel clip, colours, marked
// content and form XObjects. Nothing is painted; paths only grow a box that may become a clip.
#include "extract/pdf_interpreter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "extract/content_lexer.h"
#include "extract/extract_limits.h"
#include "extract/interpreter_buffers.h"
#include "extract/interpreter_state.h"
#include "extract/operand_color.h"
#include "extract/text_showing.h"
#include "fonts/color_conversion.h"
#include "fonts/base_encodings.h"
#include "fonts/color_space.h"
#include "fonts/display_matrix.h"
#include "fonts/font_limits.h"
#include "fonts/font_subset_prefix.h"
#include "pdf/dict_text.h"
#include "pdf/lexers.h"
#include "pdf/pdf_name.h"

namespace KorExtract {

void set_identity(float m[6]) {
  m[0] = 1;
  m[1] = 0;
  m[2] = 0;
  m[3] = 1;
  m[4] = 0;
  m[5] = 0;
}

void ActualTextStack::push(std::vector<int> entry) {
  if (!entry.empty()) pending_.push_back(entries_.size());
  entries_.push_back(std::move(entry));
}

std::vector<int> ActualTextStack::pop() {
  std::vector<int> top = std::move(entries_.back());
  entries_.pop_back();
  if (!pending_.empty() && pending_.back() == entries_.size()) pending_.pop_back();
  return top;
}

std::vector<int>* ActualTextStack::innermost_pending() {
  return pending_.empty() ? nullptr : &entries_[pending_.back()];
}

void ActualTextStack::note_taken() {
  if (!pending_.empty() && entries_[pending_.back()].empty()) pending_.pop_back();
}

void multiply_matrix(const float a[6], const float b[6], float out[6]) {
  out[0] = a[0] * b[0] + a[1] * b[2];
  out[1] = a[0] * b[1] + a[1] * b[3];
  out[2] = a[2] * b[0] + a[3] * b[2];
  out[3] = a[2] * b[1] + a[3] * b[3];
  out[4] = a[4] * b[0] + a[5] * b[2] + b[4];
  out[5] = a[4] * b[1] + a[5] * b[3] + b[5];
}

namespace {

// What one call reads besides its state: its maps, and the depth and page clip (normalised)
// that a form call passes on. The starting state in it has been taken by then.
using Resources = InterpreterInputs;

std::shared_ptr<const KorColorSpaceDef> device_space(int family) {
  auto make = [](int fam, int components) {
    auto def = std::make_shared<KorColorSpaceDef>();
    def->family = fam;
    def->alt_family = 0;
    def->alt_ncomp = 0;
    def->ncomp = components;
    return std::shared_ptr<const KorColorSpaceDef>(std::move(def));
  };
  // One set per thread: every q, Q and colour operator copies or drops these pointers, and
  // counting on one shared set made the workers of a whole-document call fight over its cache
  // line.
  thread_local const std::shared_ptr<const KorColorSpaceDef> gray = make(1, 1);
  thread_local const std::shared_ptr<const KorColorSpaceDef> rgb = make(2, 3);
  thread_local const std::shared_ptr<const KorColorSpaceDef> cmyk = make(3, 4);
  return family == 3 ? cmyk : family == 2 ? rgb : gray;
}

// The top n operands as numbers, in stream order; false unless all n are numbers.
bool top_numbers(const std::vector<ContentOperand>& ops, size_t n, float out[]) {
  if (ops.size() < n) return false;
  const size_t first = ops.size() - n;
  for (size_t k = 0; k < n; ++k) {
    const ContentOperand& op = ops[first + k];
    if (op.kind != 0) return false;
    out[k] = static_cast<float>(op.number);
  }
  return true;
}

const ContentOperand* top_of_kind(const std::vector<ContentOperand>& ops, int kind) {
  if (ops.empty() || ops.back().kind != kind) return nullptr;
  return &ops.back();
}

// A component in 0..1 as 0..255, halves away from zero; NaN counts as 0.
uint32_t component_byte(float v) {
  if (!(v > 0)) return 0;
  if (v > 1) return 255;
  return static_cast<uint32_t>(std::lround(v * 255.0f));
}

void transform_point(const float m[6], float x, float y, float& ox, float& oy) {
  ox = m[0] * x + m[2] * y + m[4];
  oy = m[1] * x + m[3] * y + m[5];
}

void grow_bbox(InterpreterState& st, float x, float y) {
  if (!st.path_box_valid) {
    st.path_box = Rect{x, y, x, y};
    st.path_box_valid = true;
    return;
  }
  st.path_box.x0 = std::min(st.path_box.x0, x);
  st.path_box.y0 = std::min(st.path_box.y0, y);
  st.path_box.x1 = std::max(st.path_box.x1, x);
  st.path_box.y1 = std::max(st.path_box.y1, y);
}

// Adds a user-space point (given in the current coordinates) to the path box.
void path_point(InterpreterState& st, float x, float y, float& ux, float& uy) {
  transform_point(st.gs.ctm, x, y, ux, uy);
  grow_bbox(st, ux, uy);
}

// Intersection without normalising: an empty one stays an inverted rectangle.
void narrow(Rect& r, const Rect& by) {
  r.x0 = std::max(r.x0, by.x0);
  r.y0 = std::max(r.y0, by.y0);
  r.x1 = std::min(r.x1, by.x1);
  r.y1 = std::min(r.y1, by.y1);
}

// The clip a call starts with: the page rectangle narrowed by the inherited clip.
void set_initial_clip(GraphicsTextState& gs, const Rect* page_clip, const Rect* clip) {
  if (page_clip) {
    gs.has_clip = true;
    gs.clip = *page_clip;
    if (clip) narrow(gs.clip, *clip);
  } else if (clip) {
    gs.has_clip = true;
    gs.clip = *clip;
  }
}

void end_path(InterpreterState& st) {
  if (st.clip_pending && st.path_box_valid) {
    GraphicsTextState& gs = st.gs;
    if (gs.has_clip) {
      narrow(gs.clip, st.path_box);
    } else {
      gs.clip = st.path_box;
      gs.has_clip = true;
    }
  }
  st.clip_pending = false;
  st.path_box_valid = false;
  st.has_current_point = false;
}

void apply_td(GraphicsTextState& gs, float tx, float ty) {
  const float move[6] = {1, 0, 0, 1, tx, ty};
  float line[6];
  multiply_matrix(move, gs.line_matrix, line);
  std::copy(line, line + 6, gs.line_matrix);
  std::copy(line, line + 6, gs.text_matrix);
}

const CodeToUnicodeMap& unknown_font_unicode_map() {
  static const CodeToUnicodeMap map = [] {
    CodeToUnicodeMap m;
    for (const auto& [code, value] : base_encoding_to_unicode_map("StandardEncoding")) {
      m.emplace(code, std::vector<int>{value});
    }
    return m;
  }();
  return map;
}

void select_font(InterpreterState& st, const Resources& res, const std::string& name,
                 float size) {
  std::string decoded;
  const std::string& key = compared_name(name, decoded);
  GraphicsTextState& gs = st.gs;
  gs.font_name = name;
  gs.font_size = size;
  gs.unicode_map = nullptr;
  gs.width_map = nullptr;
  gs.codespace_ranges = nullptr;
  gs.code_bytes = 1;
  gs.default_width = 0.55f;
  gs.is_bold = false;
  gs.is_italic = false;
  gs.is_serif = true;
  gs.is_monospace = false;
  gs.ascent = 0.8f;
  gs.descent = -0.2f;
  gs.wmode = 0;
  gs.vertical = nullptr;
  gs.turned_glyphs = false;
  gs.ink_box_fonts = res.ink_boxes;

  const std::string lower = to_lower_copy(strip_font_subset_prefix(name));
  for (const char* word : {"bold", "black", "heavy", "demi"}) {
    if (lower.find(word) != std::string::npos) gs.is_bold = true;
  }
  if (auto it = res.matrix_map.find(key); it != res.matrix_map.end()) {
    gs.is_italic = std::fabs(it->second[2]) > 1e-4f;
  }
  if (auto it = res.code_bytes_map.find(key); it != res.code_bytes_map.end() && it->second > 0) {
    gs.code_bytes = it->second;
  }
  if (auto it = res.codespace_map.find(key);
      it != res.codespace_map.end() && it->second && !it->second->empty()) {
    gs.codespace_ranges = it->second.get();
    for (const KorCodeSpaceRange& r : *it->second) {
      gs.code_bytes = std::max(gs.code_bytes, r.num_bytes);
    }
  }
  if (auto it = res.unicode_maps.find(key); it != res.unicode_maps.end()) {
    gs.unicode_map = it->second.get();
  } else {
    // A font the resources do not have: its bytes are most likely StandardEncoding text,
    // which says more than one U+FFFD per byte.
    gs.unicode_map = &unknown_font_unicode_map();
  }
  if (auto it = res.vmetrics_map.find(key); it != res.vmetrics_map.end()) {
    const KorFontVerticalMetrics& vm = it->second;
    gs.ascent = vm.ascent;
    gs.descent = vm.descent;
    gs.is_bold = vm.is_bold;
    gs.is_italic = vm.is_italic;
    gs.is_serif = vm.is_serif;
    gs.is_monospace = vm.is_monospace;
    gs.turned_glyphs = vm.turned_glyphs;
    gs.glyph_x0 = vm.glyph_x0;
    gs.glyph_x1 = vm.glyph_x1;
    if (vm.wmode == 1) {
      gs.wmode = 1;
      gs.vertical = &vm;
    }
  }
  if (auto it = res.width_maps.find(key); it != res.width_maps.end() && it->second) {
    const FontWidthMap& widths = *it->second;
    gs.width_map = &widths;
    auto dw = widths.find(-1);
    gs.default_width = dw != widths.end() ? dw->second : 0.55f;
    if (auto w = widths.find(-2); w != widths.end() && w->second > 0) gs.is_italic = true;
    if (auto w = widths.find(-3); w != widths.end() && w->second > 0) gs.is_bold = true;
  }
}

// "/OC /name BDC" whose properties name optional content that is off.
bool hides_content(const Resources& res, const std::vector<ContentOperand>& ops) {
  if (!res.hidden_properties || ops.size() < 2) return false;
  const ContentOperand& tag = ops[ops.size() - 2];
  const ContentOperand& properties = ops.back();
  std::string decoded;
  return tag.kind == 1 && tag.name == "OC" && properties.kind == 1 &&
         res.hidden_properties->count(compared_name(properties.name, decoded)) != 0;
}

// Emits what the innermost /ActualText entry still holds, if any entry does.
void flush_innermost_pending(InterpreterState& st) {
  if (std::vector<int>* pending = st.actual_text_stack.innermost_pending()) {
    flush_actual_text(st, *pending);
    st.actual_text_stack.note_taken();
  }
}

void show_tj_array(InterpreterState& st, const ContentOperand& array) {
  GraphicsTextState& gs = st.gs;
  for (const ContentOperand& item : array.items) {
    if (item.kind == 2) {
      show_text_string(st, item.bytes);
    } else if (item.kind == 0) {
      const float t = static_cast<float>(-item.number / 1000 * gs.font_size);
      if (gs.wmode == 1) {
        // Vertical writing moves the pen along the text y axis, unscaled.
        gs.text_matrix[4] += t * gs.text_matrix[2];
        gs.text_matrix[5] += t * gs.text_matrix[3];
        continue;
      }
      const float tx = t * (gs.horizontal_scaling / 100);
      gs.text_matrix[4] += tx * gs.text_matrix[0];
      gs.text_matrix[5] += tx * gs.text_matrix[1];
    }
  }
}

void run_content(const std::vector<uint8_t>& content, InterpreterState& st, const Resources& res);

// A form runs in the graphics state of what draws it: text it shows before a font of its own
// is in the font selected there.
void inherit_font(const GraphicsTextState& from, GraphicsTextState& to) {
  to.font_name = from.font_name;
  to.font_size = from.font_size;
  to.unicode_map = from.unicode_map;
  to.width_map = from.width_map;
  to.codespace_ranges = from.codespace_ranges;
  to.code_bytes = from.code_bytes;
  to.default_width = from.default_width;
  to.is_bold = from.is_bold;
  to.is_italic = from.is_italic;
  to.is_serif = from.is_serif;
  to.is_monospace = from.is_monospace;
  to.ascent = from.ascent;
  to.descent = from.descent;
  to.wmode = from.wmode;
  to.vertical = from.vertical;
  to.turned_glyphs = from.turned_glyphs;
  to.glyph_x0 = from.glyph_x0;
  to.glyph_x1 = from.glyph_x1;
  to.ink_box_fonts = from.ink_box_fonts;
}

void invoke_form(InterpreterState& st, const Resources& res, const std::string& name) {
  if (!res.forms) return;
  std::string decoded;
  auto it = res.forms->find(compared_name(name, decoded));
  if (it == res.forms->end()) return;
  const KorFormXObject& form = it->second;
  if (!form.content || form.content->empty() || form.hidden) return;
  if (res.depth + 1 > kMaxFormDepth) return;
  PageBudget& budget = st.budget;
  if (budget.forms_left == 0 || form.content->size() > budget.form_bytes_left) return;
  --budget.forms_left;
  budget.form_bytes_left -= form.content->size();

  const GraphicsTextState& gs = st.gs;
  InterpreterState inner(st.sink, budget);
  const ThreadBufferLoan inner_buffers(inner);
  float ctm[6];
  multiply_matrix(form.matrix, gs.ctm, ctm);
  std::copy(ctm, ctm + 6, inner.gs.ctm);
  set_initial_clip(inner.gs, res.page_clip, gs.has_clip ? &gs.clip : nullptr);
  if (form.has_bbox) {
    // The form's box clips what it draws, its text as its paint.
    const Rect box = transform_rect(
        Rect{form.bbox[0], form.bbox[1], form.bbox[2], form.bbox[3]},
        DisplayMatrix{ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]});
    if (inner.gs.has_clip) {
      narrow(inner.gs.clip, box);
    } else {
      inner.gs.clip = box;
      inner.gs.has_clip = true;
    }
  }
  inner.gs.fill_color = gs.fill_color;
  inner.gs.stroke_color = gs.stroke_color;
  inner.gs.fill_space = gs.fill_space;
  inner.gs.stroke_space = gs.stroke_space;
  inner.gs.render_mode = gs.render_mode;
  inherit_font(gs, inner.gs);
  const Resources form_res{.unicode_maps = map_or_empty(form.font_unicode),
                           .width_maps = map_or_empty(form.font_widths),
                           .code_bytes_map = map_or_empty(form.font_code_bytes),
                           .codespace_map = map_or_empty(form.font_codespaces),
                           .matrix_map = map_or_empty(form.font_matrices),
                           .vmetrics_map = map_or_empty(form.font_vmetrics),
                           .color_space_map = map_or_empty(form.color_spaces),
                           .forms = form.nested.get(),
                           .depth = res.depth + 1,
                           .page_clip = res.page_clip,
                           .hidden_properties = form.hidden_properties.get(),
                           .graphics_state_fonts = form.graphics_state_fonts.get(),
                           .ink_boxes = form.font_ink_boxes.get()};
  // The form's content is shared and immutable; holding it keeps it alive for the call.
  const std::shared_ptr<const std::vector<uint8_t>> bytes = form.content;
  run_content(*bytes, inner, form_res);
}

// Which colour an operator sets: the lower-case operators fill, the upper-case ones stroke.
enum class Paint { kFill, kStroke };

uint32_t& color_of(GraphicsTextState& gs, Paint paint) {
  return paint == Paint::kFill ? gs.fill_color : gs.stroke_color;
}

std::shared_ptr<const KorColorSpaceDef>& space_of(GraphicsTextState& gs, Paint paint) {
  return paint == Paint::kFill ? gs.fill_space : gs.stroke_space;
}

// q: past the depth limit a save is only counted, so that its Q restores nothing.
void save_state(InterpreterState& st) {
  if (st.saved_states.size() >= limits::kMaxSavedStates) {
    ++st.ignored_saves;
  } else {
    st.saved_states.push_back(st.gs);
  }
}

// Q
void restore_state(InterpreterState& st) {
  if (st.ignored_saves > 0) {
    --st.ignored_saves;
  } else if (!st.saved_states.empty()) {
    st.gs = std::move(st.saved_states.back());
    st.saved_states.pop_back();
  }
}

// cm
void concat_ctm(InterpreterState& st) {
  float n[6];
  if (top_numbers(st.operands, 6, n)) {
    float out[6];
    multiply_matrix(n, st.gs.ctm, out);
    std::copy(out, out + 6, st.gs.ctm);
  }
}

// m (starts a subpath) and l.
void path_to(InterpreterState& st, bool starts_subpath) {
  float n[2];
  if (top_numbers(st.operands, 2, n)) {
    float x, y;
    path_point(st, n[0], n[1], x, y);
    st.current_point[0] = x;
    st.current_point[1] = y;
    st.has_current_point = true;
    if (starts_subpath) {
      st.subpath_start[0] = x;
      st.subpath_start[1] = y;
    }
  }
}

// c (three points) and v, y (two): the control points only grow the box.
void curve_to(InterpreterState& st, int points) {
  float n[6];
  if (top_numbers(st.operands, static_cast<size_t>(2 * points), n)) {
    float x = 0, y = 0;
    for (int k = 0; k < points; ++k) path_point(st, n[2 * k], n[2 * k + 1], x, y);
    st.current_point[0] = x;
    st.current_point[1] = y;
    st.has_current_point = true;
  }
}

// h
void close_subpath(InterpreterState& st) {
  if (st.has_current_point) {
    grow_bbox(st, st.subpath_start[0], st.subpath_start[1]);
    st.current_point[0] = st.subpath_start[0];
    st.current_point[1] = st.subpath_start[1];
  }
}

// re
void rectangle(InterpreterState& st) {
  float n[4];
  if (top_numbers(st.operands, 4, n)) {
    const float x = n[0], y = n[1];
    const float x1 = n[0] + n[2], y1 = n[1] + n[3];
    float ux, uy, sx, sy;
    path_point(st, x, y, sx, sy);
    path_point(st, x1, y, ux, uy);
    path_point(st, x1, y1, ux, uy);
    path_point(st, x, y1, ux, uy);
    st.current_point[0] = st.subpath_start[0] = sx;
    st.current_point[1] = st.subpath_start[1] = sy;
    st.has_current_point = true;
  }
}

// g, G
void set_gray(InterpreterState& st, Paint paint) {
  float n[1];
  if (top_numbers(st.operands, 1, n)) {
    color_of(st.gs, paint) = gray_to_rgb(n[0]);
    space_of(st.gs, paint) = device_space(1);
  }
}

// rg, RG
void set_rgb(InterpreterState& st, Paint paint) {
  float n[3];
  if (top_numbers(st.operands, 3, n)) {
    color_of(st.gs, paint) =
        (component_byte(n[0]) << 16) | (component_byte(n[1]) << 8) | component_byte(n[2]);
    space_of(st.gs, paint) = device_space(2);
  }
}

// k, K
void set_cmyk(InterpreterState& st, Paint paint) {
  float n[4];
  if (top_numbers(st.operands, 4, n)) {
    color_of(st.gs, paint) = cmyk_to_rgb(n[0], n[1], n[2], n[3]);
    space_of(st.gs, paint) = device_space(3);
  }
}

// cs, CS
void set_color_space(InterpreterState& st, const Resources& res, Paint paint) {
  if (const ContentOperand* name = top_of_kind(st.operands, 1)) {
    std::shared_ptr<const KorColorSpaceDef>& space = space_of(st.gs, paint);
    std::string decoded;
    space = std::make_shared<const KorColorSpaceDef>(
        resolve_color_space(compared_name(name->name, decoded), res.color_space_map, *space));
  }
}

// sc, SC, scn, SCN: the components in the current space.
void set_color(InterpreterState& st, Paint paint) {
  color_to_rgb(*space_of(st.gs, paint), st.operands, color_of(st.gs, paint));
}

// BT
void begin_text(InterpreterState& st) {
  st.gs.bidi_carry = 0;
  set_identity(st.gs.text_matrix);
  set_identity(st.gs.line_matrix);
  st.sink.hint_new_text_obj();
}

// Tf
void set_font(InterpreterState& st, const Resources& res) {
  const std::vector<ContentOperand>& ops = st.operands;
  if (ops.size() >= 2 && ops[ops.size() - 2].kind == 1 && ops.back().kind == 0) {
    select_font(st, res, ops[ops.size() - 2].name, static_cast<float>(ops.back().number));
  }
}

// gs: a graphics state whose /Font sets the font as Tf does.
void set_graphics_state(InterpreterState& st, const Resources& res) {
  const ContentOperand* name = top_of_kind(st.operands, 1);
  if (name == nullptr || res.graphics_state_fonts == nullptr) return;
  std::string decoded;
  const auto it = res.graphics_state_fonts->find(compared_name(name->name, decoded));
  if (it != res.graphics_state_fonts->end()) {
    select_font(st, res, it->second.font_key, it->second.size);
  }
}

// Tc, Tw, Tz, TL, Ts: one number of the text state.
void set_text_number(InterpreterState& st, float GraphicsTextState::*field) {
  float n[1];
  if (top_numbers(st.operands, 1, n)) st.gs.*field = n[0];
}

// Tr: rounded and held to 0..7.
void set_render_mode(InterpreterState& st) {
  float n[1];
  if (top_numbers(st.operands, 1, n)) {
    const double mode = std::round(static_cast<double>(n[0]));
    st.gs.render_mode = mode > 7 ? 7 : mode > 0 ? static_cast<int>(mode) : 0;
  }
}

// Tm
void set_text_matrix(InterpreterState& st) {
  float n[6];
  if (top_numbers(st.operands, 6, n)) {
    std::copy(n, n + 6, st.gs.text_matrix);
    std::copy(n, n + 6, st.gs.line_matrix);
  }
}

// Td, and TD, which also sets the leading.
void move_text(InterpreterState& st, bool sets_leading) {
  float n[2];
  if (top_numbers(st.operands, 2, n)) {
    if (sets_leading) st.gs.leading = -n[1];
    apply_td(st.gs, n[0], n[1]);
  }
}

// T*
void next_line(InterpreterState& st) { apply_td(st.gs, 0, -st.gs.leading); }

// The showing operators act outside BT ... ET too: readers show such text with the text state
// as it stands.

// Tj
void show_string(InterpreterState& st) {
  if (const ContentOperand* s = top_of_kind(st.operands, 2)) show_text_string(st, s->bytes);
}

// TJ
void show_array(InterpreterState& st) {
  if (const ContentOperand* a = top_of_kind(st.operands, 3)) show_tj_array(st, *a);
}

// '
void next_line_show(InterpreterState& st) {
  next_line(st);
  show_string(st);
}

// "
void spaced_next_line_show(InterpreterState& st) {
  const std::vector<ContentOperand>& ops = st.operands;
  GraphicsTextState& gs = st.gs;
  if (ops.size() >= 3 && ops[ops.size() - 3].kind == 0 && ops[ops.size() - 2].kind == 0) {
    gs.word_spacing = static_cast<float>(ops[ops.size() - 3].number);
    gs.char_spacing = static_cast<float>(ops[ops.size() - 2].number);
    next_line(st);
    if (ops.back().kind == 2) show_text_string(st, ops.back().bytes);
  }
}

// Do
void draw_form(InterpreterState& st, const Resources& res) {
  if (const ContentOperand* name = top_of_kind(st.operands, 1); name && !st.hidden) {
    const std::string form_name = name->name;
    // The nested call may take long; it need not keep this level's operands alive.
    st.operands.clear();
    invoke_form(st, res, form_name);
  }
}

// DP: a point's /ActualText stands for no glyphs, so it is emitted where it stands.
void marked_point(InterpreterState& st) {
  flush_innermost_pending(st);
  std::vector<int> text = decode_actual_text(st.operands);
  flush_actual_text(st, text);
}

// BDC: past the depth limit a sequence is only counted, so that its EMC closes nothing.
void begin_marked_content_with_properties(InterpreterState& st, const Resources& res) {
  flush_innermost_pending(st);
  if (st.actual_text_stack.size() >= limits::kMaxMarkedContentDepth) {
    ++st.ignored_marked;
  } else {
    if (!st.hidden && hides_content(res, st.operands)) {
      st.hidden = true;
      st.hidden_depth = st.actual_text_stack.size();
    }
    st.actual_text_stack.push(decode_actual_text(st.operands));
  }
}

// BMC
void begin_marked_content(InterpreterState& st) {
  if (st.actual_text_stack.size() >= limits::kMaxMarkedContentDepth) {
    ++st.ignored_marked;
  } else {
    st.actual_text_stack.push({});
  }
}

// EMC
void end_marked_content(InterpreterState& st) {
  if (st.ignored_marked > 0) {
    --st.ignored_marked;
  } else if (!st.actual_text_stack.empty()) {
    std::vector<int> entry = st.actual_text_stack.pop();
    flush_actual_text(st, entry);
    if (st.hidden && st.actual_text_stack.size() == st.hidden_depth) st.hidden = false;
  }
}

// An operator keyword of one to three bytes as one number, its length in the top byte, so that
// the operators can be one switch. Longer keywords name no operator: 0.
constexpr uint32_t keyword_code(std::string_view keyword) {
  if (keyword.empty() || keyword.size() > 3) return 0;
  uint32_t code = static_cast<uint32_t>(keyword.size()) << 24;
  for (size_t i = 0; i < keyword.size(); ++i) {
    code |= static_cast<uint32_t>(static_cast<uint8_t>(keyword[i])) << (8 * i);
  }
  return code;
}

constexpr uint32_t kw(std::string_view keyword) { return keyword_code(keyword); }

// The operator table. Operators not listed (ET, w, J, j, M, d, ri, i, sh, d0, d1, MP, BX,
// EX, ...) change nothing this interpreter keeps; BI is the main loop's, which owns the
// position.
void execute(InterpreterState& st, const Resources& res, std::string_view keyword) {
  switch (keyword_code(keyword)) {
    // Graphics state
    case kw("q"): save_state(st); return;
    case kw("Q"): restore_state(st); return;
    case kw("cm"): concat_ctm(st); return;
    case kw("gs"): set_graphics_state(st, res); return;
    // Path construction
    case kw("m"): path_to(st, true); return;
    case kw("l"): path_to(st, false); return;
    case kw("c"): curve_to(st, 3); return;
    case kw("v"): curve_to(st, 2); return;
    case kw("y"): curve_to(st, 2); return;
    case kw("h"): close_subpath(st); return;
    case kw("re"): rectangle(st); return;
    // Clipping, and the painting operators that end a path
    case kw("W"): st.clip_pending = true; return;
    case kw("W*"): st.clip_pending = true; return;
    case kw("S"): case kw("s"): case kw("f"): case kw("F"): case kw("f*"): case kw("B"):
    case kw("B*"): case kw("b"): case kw("b*"): case kw("n"): end_path(st); return;
    // Colour
    case kw("g"): set_gray(st, Paint::kFill); return;
    case kw("G"): set_gray(st, Paint::kStroke); return;
    case kw("rg"): set_rgb(st, Paint::kFill); return;
    case kw("RG"): set_rgb(st, Paint::kStroke); return;
    case kw("k"): set_cmyk(st, Paint::kFill); return;
    case kw("K"): set_cmyk(st, Paint::kStroke); return;
    case kw("cs"): set_color_space(st, res, Paint::kFill); return;
    case kw("CS"): set_color_space(st, res, Paint::kStroke); return;
    case kw("sc"): case kw("scn"): set_color(st, Paint::kFill); return;
    case kw("SC"): case kw("SCN"): set_color(st, Paint::kStroke); return;
    // Text objects and text state
    case kw("BT"): begin_text(st); return;
    case kw("Tf"): set_font(st, res); return;
    case kw("Tc"): set_text_number(st, &GraphicsTextState::char_spacing); return;
    case kw("Tw"): set_text_number(st, &GraphicsTextState::word_spacing); return;
    case kw("Tz"): set_text_number(st, &GraphicsTextState::horizontal_scaling); return;
    case kw("TL"): set_text_number(st, &GraphicsTextState::leading); return;
    case kw("Ts"): set_text_number(st, &GraphicsTextState::text_rise); return;
    case kw("Tr"): set_render_mode(st); return;
    // Text positioning and showing
    case kw("Tm"): set_text_matrix(st); return;
    case kw("Td"): move_text(st, false); return;
    case kw("TD"): move_text(st, true); return;
    case kw("T*"): next_line(st); return;
    case kw("Tj"): show_string(st); return;
    case kw("TJ"): show_array(st); return;
    case kw("'"): next_line_show(st); return;
    case kw("\""): spaced_next_line_show(st); return;
    // Forms and marked content
    case kw("Do"): draw_form(st, res); return;
    case kw("DP"): marked_point(st); return;
    case kw("BDC"): begin_marked_content_with_properties(st, res); return;
    case kw("BMC"): begin_marked_content(st); return;
    case kw("EMC"): end_marked_content(st); return;
    default: return;
  }
}

// Gives the record the buffers of an earlier string or array when first_byte starts one.
void lend_spare_buffers(InterpreterState& st, uint8_t first_byte, ContentOperand& record) {
  if (first_byte == '(' && !st.spare_string_bytes.empty()) {
    record.bytes = std::move(st.spare_string_bytes.back());
    st.spare_string_bytes.pop_back();
  } else if (first_byte == '[' && !st.spare_array_items.empty()) {
    record.items = std::move(st.spare_array_items.back());
    st.spare_array_items.pop_back();
  }
}

// Hex strings never take a spare buffer back, so without the bound a page of them would keep
// one buffer per string until it ends.
void clear_operands(InterpreterState& st) {
  for (ContentOperand& op : st.operands) {
    if (op.kind == 2 && st.spare_string_bytes.size() < limits::kMaxSpareOperands) {
      st.spare_string_bytes.push_back(std::move(op.bytes));
    }
    if (op.kind == 3 && st.spare_array_items.size() < limits::kMaxSpareOperands) {
      st.spare_array_items.push_back(std::move(op.items));
    }
  }
  st.operands.clear();
}

void push_operand(InterpreterState& st, ContentOperand&& operand) {
  if (st.operands.size() >= limits::kMaxOperands) {
    st.operands.erase(st.operands.begin(),
                      st.operands.begin() + static_cast<std::ptrdiff_t>(limits::kMaxOperands / 2));
  }
  st.operands.push_back(std::move(operand));
}

void run_content(const std::vector<uint8_t>& content, InterpreterState& st, const Resources& res) {
  ContentLexer lexer(content);
  ContentOperand operand;
  for (;;) {
    const ContentToken token = lexer.next();
    if (token.kind == ContentTokenKind::kEnd) break;
    if (token.is_operand()) {
      lend_spare_buffers(st, content[token.begin], operand);
      // A dictionary that never closes takes the rest of the content.
      if (read_operand(lexer, token, operand)) push_operand(st, std::move(operand));
      continue;
    }
    // A stray delimiter is passed over; the operands stay. The data of an inline image is
    // read over with it.
    if (token.kind == ContentTokenKind::kKeyword) {
      execute(st, res, lexer.text(token));
    } else if (token.kind != ContentTokenKind::kInlineImage) {
      continue;
    }
    clear_operands(st);
  }
  while (!st.actual_text_stack.empty()) {
    std::vector<int> entry = st.actual_text_stack.pop();
    flush_actual_text(st, entry);
  }
}

}  // namespace

void KorPdfInterpreter::run_to_sink(const std::vector<uint8_t>& content, GlyphSink& sink,
                                    const InterpreterInputs& in) {
  if (in.depth > kMaxFormDepth) return;
  PageBudget budget{limits::kMaxFormInvocationsPerPage, limits::kMaxFormContentBytesPerPage,
                    limits::kMaxCharsPerPage};
  InterpreterState st(sink, budget);
  const ThreadBufferLoan buffers(st);
  GraphicsTextState& gs = st.gs;
  if (in.ctm) std::copy(in.ctm, in.ctm + 6, gs.ctm);

  // PDF allows any two opposite corners for a page box; the clip test needs x0 <= x1.
  Rect page_rect;
  const Rect* normalized_page = nullptr;
  if (in.page_clip) {
    page_rect = Rect{std::min(in.page_clip->x0, in.page_clip->x1),
                     std::min(in.page_clip->y0, in.page_clip->y1),
                     std::max(in.page_clip->x0, in.page_clip->x1),
                     std::max(in.page_clip->y0, in.page_clip->y1)};
    normalized_page = &page_rect;
  }
  set_initial_clip(gs, normalized_page, in.clip);
  gs.fill_color = in.fill_color ? *in.fill_color : 0;
  gs.stroke_color = in.stroke_color ? *in.stroke_color : 0;
  gs.fill_space =
      in.fill_space ? std::make_shared<const KorColorSpaceDef>(*in.fill_space) : device_space(1);
  gs.stroke_space =
      in.stroke_space ? std::make_shared<const KorColorSpaceDef>(*in.stroke_space)
                      : device_space(1);
  gs.render_mode = in.render_mode ? std::clamp(*in.render_mode, 0, 7) : 0;

  Resources res = in;
  res.page_clip = normalized_page;
  run_content(content, st, res);
}

namespace {

// Hands the interpreter's glyphs to the text extractor.
class ExtractorSink final : public GlyphSink {
 public:
  explicit ExtractorSink(KorTextExtractor& extractor) : extractor_(extractor) {}
  void hint_new_text_obj() override { extractor_.hint_new_text_obj(); }
  void add_char(int unicode, float advance, const float glyph_matrix[6],
                const std::string& font_name, float font_size, uint32_t color_rgb, bool is_bold,
                bool is_italic, bool is_serif, bool is_monospace, int wmode, float ascender,
                float descender, int bidi_rtl, bool starts_glyph) override {
    extractor_.add_char(unicode, advance, glyph_matrix, font_name, font_size, color_rgb, is_bold,
                        is_italic, is_serif, is_monospace, wmode, ascender, descender, bidi_rtl,
                        starts_glyph);
  }

 private:
  KorTextExtractor& extractor_;
};

}  // namespace

void KorPdfInterpreter::run(const std::vector<uint8_t>& content, KorTextExtractor& extractor,
                            const InterpreterInputs& inputs) {
  ExtractorSink sink(extractor);
  run_to_sink(content, sink, inputs);
}

}  // namespace KorExtract
