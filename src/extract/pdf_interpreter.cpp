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
#include "fonts/font_limits.h"
#include "fonts/font_subset_prefix.h"
#include "pdf/dict_text.h"
#include "pdf/lexers.h"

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

// What one call reads besides its state: the resource maps and the page-level parameters
// that a form call passes on.
struct Resources {
  const PageFontUnicodeMaps& unicode_maps;
  const PageFontWidthMaps& width_maps;
  const PageFontCodeBytesMap& code_bytes_map;
  const PageFontCodespaceMap& codespace_map;
  const PageFontMatrixMap& matrix_map;
  const PageFontVerticalMetricsMap& vmetrics_map;
  const PageColorSpaceMap& color_space_map;
  const PageFormXObjectMap* forms;
  int depth;
  const Rect* page_clip;
  const HiddenPropertyNames* hidden_properties;  // may be null
};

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
  gs.clip_depth = 0.2f;
  gs.wmode = 0;
  gs.vertical = nullptr;

  const std::string lower = to_lower_copy(strip_font_subset_prefix(name));
  for (const char* word : {"bold", "black", "heavy", "demi"}) {
    if (lower.find(word) != std::string::npos) gs.is_bold = true;
  }
  if (auto it = res.matrix_map.find(name); it != res.matrix_map.end()) {
    gs.is_italic = std::fabs(it->second[2]) > 1e-4f;
  }
  if (auto it = res.code_bytes_map.find(name); it != res.code_bytes_map.end() && it->second > 0) {
    gs.code_bytes = it->second;
  }
  if (auto it = res.codespace_map.find(name);
      it != res.codespace_map.end() && it->second && !it->second->empty()) {
    gs.codespace_ranges = it->second.get();
    for (const KorCodeSpaceRange& r : *it->second) {
      gs.code_bytes = std::max(gs.code_bytes, r.num_bytes);
    }
  }
  if (auto it = res.unicode_maps.find(name); it != res.unicode_maps.end()) {
    gs.unicode_map = it->second.get();
  } else {
    // A font the resources do not have: its bytes are most likely StandardEncoding text,
    // which says more than one U+FFFD per byte.
    gs.unicode_map = &unknown_font_unicode_map();
  }
  if (auto it = res.vmetrics_map.find(name); it != res.vmetrics_map.end()) {
    const KorFontVerticalMetrics& vm = it->second;
    gs.ascent = vm.ascent;
    gs.descent = vm.descent;
    gs.clip_depth = vm.clip_depth >= 0 ? vm.clip_depth : -vm.descent;
    gs.is_bold = vm.is_bold;
    gs.is_italic = vm.is_italic;
    gs.is_serif = vm.is_serif;
    gs.is_monospace = vm.is_monospace;
    if (vm.wmode == 1) {
      gs.wmode = 1;
      gs.vertical = &vm;
    }
  }
  if (auto it = res.width_maps.find(name); it != res.width_maps.end() && it->second) {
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
  return tag.kind == 1 && tag.name == "OC" && properties.kind == 1 &&
         res.hidden_properties->count(properties.name) != 0;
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

void invoke_form(InterpreterState& st, const Resources& res, const std::string& name) {
  if (!res.forms) return;
  auto it = res.forms->find(name);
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
  inner.gs.fill_color = gs.fill_color;
  inner.gs.stroke_color = gs.stroke_color;
  inner.gs.fill_space = gs.fill_space;
  inner.gs.stroke_space = gs.stroke_space;
  inner.gs.render_mode = gs.render_mode;
  const Resources form_res{map_or_empty(form.font_unicode),    map_or_empty(form.font_widths),
                           map_or_empty(form.font_code_bytes), map_or_empty(form.font_codespaces),
                           map_or_empty(form.font_matrices),   map_or_empty(form.font_vmetrics),
                           map_or_empty(form.color_spaces),    form.nested.get(),
                           res.depth + 1,                      res.page_clip,
                           form.hidden_properties.get()};
  // The form's content is shared and immutable; holding it keeps it alive for the call.
  const std::shared_ptr<const std::vector<uint8_t>> bytes = form.content;
  run_content(*bytes, inner, form_res);
}

void execute(InterpreterState& st, const Resources& res, std::string_view op) {
  if (op.empty()) return;
  GraphicsTextState& gs = st.gs;
  std::vector<ContentOperand>& ops = st.operands;
  float n[6];
  const size_t len = op.size();
  const char c0 = op[0];
  const char c1 = len > 1 ? op[1] : 0;

  if (len == 1) {
    switch (c0) {
      case 'q':
        if (st.saved_states.size() >= limits::kMaxSavedStates) {
          ++st.ignored_saves;
        } else {
          st.saved_states.push_back(gs);
        }
        return;
      case 'Q':
        if (st.ignored_saves > 0) {
          --st.ignored_saves;
        } else if (!st.saved_states.empty()) {
          gs = std::move(st.saved_states.back());
          st.saved_states.pop_back();
        }
        return;
      case 'm':
      case 'l':
        if (top_numbers(ops, 2, n)) {
          float x, y;
          path_point(st, n[0], n[1], x, y);
          st.current_point[0] = x;
          st.current_point[1] = y;
          st.has_current_point = true;
          if (c0 == 'm') {
            st.subpath_start[0] = x;
            st.subpath_start[1] = y;
          }
        }
        return;
      case 'c':
        if (top_numbers(ops, 6, n)) {
          float x = 0, y = 0;
          for (int k = 0; k < 3; ++k) path_point(st, n[2 * k], n[2 * k + 1], x, y);
          st.current_point[0] = x;
          st.current_point[1] = y;
          st.has_current_point = true;
        }
        return;
      case 'v':
      case 'y':
        if (top_numbers(ops, 4, n)) {
          float x = 0, y = 0;
          for (int k = 0; k < 2; ++k) path_point(st, n[2 * k], n[2 * k + 1], x, y);
          st.current_point[0] = x;
          st.current_point[1] = y;
          st.has_current_point = true;
        }
        return;
      case 'h':
        if (st.has_current_point) {
          grow_bbox(st, st.subpath_start[0], st.subpath_start[1]);
          st.current_point[0] = st.subpath_start[0];
          st.current_point[1] = st.subpath_start[1];
        }
        return;
      case 'W':
        st.clip_pending = true;
        return;
      case 'S': case 's': case 'f': case 'F': case 'B': case 'b': case 'n':
        end_path(st);
        return;
      case 'g':
      case 'G':
        if (top_numbers(ops, 1, n)) {
          (c0 == 'g' ? gs.fill_color : gs.stroke_color) = gray_to_rgb(n[0]);
          (c0 == 'g' ? gs.fill_space : gs.stroke_space) = device_space(1);
        }
        return;
      case 'k':
      case 'K':
        if (top_numbers(ops, 4, n)) {
          (c0 == 'k' ? gs.fill_color : gs.stroke_color) = cmyk_to_rgb(n[0], n[1], n[2], n[3]);
          (c0 == 'k' ? gs.fill_space : gs.stroke_space) = device_space(3);
        }
        return;
      case '\'':
        apply_td(gs, 0, -gs.leading);
        if (const ContentOperand* s = top_of_kind(ops, 2)) show_text_string(st, s->bytes);
        return;
      case '"':
        if (ops.size() >= 3 && ops[ops.size() - 3].kind == 0 && ops[ops.size() - 2].kind == 0) {
          gs.word_spacing = static_cast<float>(ops[ops.size() - 3].number);
          gs.char_spacing = static_cast<float>(ops[ops.size() - 2].number);
          apply_td(gs, 0, -gs.leading);
          if (ops.back().kind == 2) show_text_string(st, ops.back().bytes);
        }
        return;
      default:
        return;
    }
  }

  if (len == 2) {
    switch (c0) {
      case 'B':
        if (c1 == 'I') {
          // Handled by the main loop, which owns the position.
        } else if (c1 == 'T') {
          gs.bidi_carry = 0;
          set_identity(gs.text_matrix);
          set_identity(gs.line_matrix);
          st.sink.hint_new_text_obj();
        } else if (c1 == '*') {
          end_path(st);
        }
        return;
      case 'c':
        if (c1 == 'm') {
          if (top_numbers(ops, 6, n)) {
            float out[6];
            multiply_matrix(n, gs.ctm, out);
            std::copy(out, out + 6, gs.ctm);
          }
        } else if (c1 == 's') {
          if (const ContentOperand* name = top_of_kind(ops, 1)) {
            gs.fill_space = std::make_shared<const KorColorSpaceDef>(
                resolve_color_space(name->name, res.color_space_map, *gs.fill_space));
          }
        }
        return;
      case 'C':
        if (c1 == 'S') {
          if (const ContentOperand* name = top_of_kind(ops, 1)) {
            gs.stroke_space = std::make_shared<const KorColorSpaceDef>(
                resolve_color_space(name->name, res.color_space_map, *gs.stroke_space));
          }
        }
        return;
      case 'r':
        if (c1 == 'e') {
          if (top_numbers(ops, 4, n)) {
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
        } else if (c1 == 'g') {
          if (top_numbers(ops, 3, n)) {
            gs.fill_color = (component_byte(n[0]) << 16) | (component_byte(n[1]) << 8) |
                            component_byte(n[2]);
            gs.fill_space = device_space(2);
          }
        }
        return;
      case 'R':
        if (c1 == 'G' && top_numbers(ops, 3, n)) {
          gs.stroke_color = (component_byte(n[0]) << 16) | (component_byte(n[1]) << 8) |
                            component_byte(n[2]);
          gs.stroke_space = device_space(2);
        }
        return;
      case 'W':
        if (c1 == '*') st.clip_pending = true;
        return;
      case 'f':
        if (c1 == '*') end_path(st);
        return;
      case 'b':
        if (c1 == '*') end_path(st);
        return;
      case 'D':
        if (c1 == 'o') {
          if (const ContentOperand* name = top_of_kind(ops, 1); name && !st.hidden) {
            const std::string form_name = name->name;
            // The nested call may take long; it need not keep this level's operands alive.
            ops.clear();
            invoke_form(st, res, form_name);
          }
        } else if (c1 == 'P') {
          flush_innermost_pending(st);
          std::vector<int> text = decode_actual_text(ops);
          flush_actual_text(st, text);
        }
        return;
      case 'M':
        return;  // MP: nothing
      case 's':
        if (c1 == 'c') color_to_rgb(*gs.fill_space, ops, gs.fill_color);
        return;
      case 'S':
        if (c1 == 'C') color_to_rgb(*gs.stroke_space, ops, gs.stroke_color);
        return;
      case 'T':
        switch (c1) {
          case 'f':
            if (ops.size() >= 2 && ops[ops.size() - 2].kind == 1 && ops.back().kind == 0) {
              select_font(st, res, ops[ops.size() - 2].name,
                          static_cast<float>(ops.back().number));
            }
            return;
          case 'c':
            if (top_numbers(ops, 1, n)) gs.char_spacing = n[0];
            return;
          case 'w':
            if (top_numbers(ops, 1, n)) gs.word_spacing = n[0];
            return;
          case 'z':
            if (top_numbers(ops, 1, n)) gs.horizontal_scaling = n[0];
            return;
          case 'L':
            if (top_numbers(ops, 1, n)) gs.leading = n[0];
            return;
          case 's':
            if (top_numbers(ops, 1, n)) gs.text_rise = n[0];
            return;
          case 'r':
            if (top_numbers(ops, 1, n)) {
              const double mode = std::round(static_cast<double>(n[0]));
              gs.render_mode = mode > 7 ? 7 : mode > 0 ? static_cast<int>(mode) : 0;
            }
            return;
          case 'm':
            if (top_numbers(ops, 6, n)) {
              std::copy(n, n + 6, gs.text_matrix);
              std::copy(n, n + 6, gs.line_matrix);
            }
            return;
          case 'd':
            if (top_numbers(ops, 2, n)) apply_td(gs, n[0], n[1]);
            return;
          case 'D':
            if (top_numbers(ops, 2, n)) {
              gs.leading = -n[1];
              apply_td(gs, n[0], n[1]);
            }
            return;
          case '*':
            apply_td(gs, 0, -gs.leading);
            return;
          // Outside BT ... ET too: readers show such text with the text state as it stands.
          case 'j':
            if (const ContentOperand* s = top_of_kind(ops, 2)) show_text_string(st, s->bytes);
            return;
          case 'J':
            if (const ContentOperand* a = top_of_kind(ops, 3)) show_tj_array(st, *a);
            return;
          default:
            return;
        }
      default:
        return;
    }
  }

  if (len == 3) {
    if (op == "BDC") {
      flush_innermost_pending(st);
      if (st.actual_text_stack.size() >= limits::kMaxMarkedContentDepth) {
        ++st.ignored_marked;
      } else {
        if (!st.hidden && hides_content(res, ops)) {
          st.hidden = true;
          st.hidden_depth = st.actual_text_stack.size();
        }
        st.actual_text_stack.push(decode_actual_text(ops));
      }
    } else if (op == "BMC") {
      if (st.actual_text_stack.size() >= limits::kMaxMarkedContentDepth) {
        ++st.ignored_marked;
      } else {
        st.actual_text_stack.push({});
      }
    } else if (op == "EMC") {
      if (st.ignored_marked > 0) {
        --st.ignored_marked;
      } else if (!st.actual_text_stack.empty()) {
        std::vector<int> entry = st.actual_text_stack.pop();
        flush_actual_text(st, entry);
        if (st.hidden && st.actual_text_stack.size() == st.hidden_depth) st.hidden = false;
      }
    } else if (op == "scn") {
      color_to_rgb(*gs.fill_space, ops, gs.fill_color);
    } else if (op == "SCN") {
      color_to_rgb(*gs.stroke_space, ops, gs.stroke_color);
    }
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
  const char* begin = reinterpret_cast<const char*>(content.data());
  const char* end = begin + content.size();
  const size_t size = content.size();
  size_t pos = 0;
  ContentOperand operand;
  std::string_view keyword;
  while (true) {
    skip_whitespace_and_comments(begin, end, pos);
    if (pos >= size) break;
    lend_spare_buffers(st, content[pos], operand);
    if (read_operand(content, pos, operand)) {
      push_operand(st, std::move(operand));
      continue;
    }
    if (pos >= size) break;
    // A stray delimiter is skipped alone; the operands stay.
    if (!read_operator_keyword(content, pos, keyword)) continue;
    if (keyword == "BI") {
      skip_inline_image(content, pos);
    } else {
      execute(st, res, keyword);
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
                            const PageFontUnicodeMaps& unicode_maps,
                            const PageFontWidthMaps& width_maps,
                            const PageFontCodeBytesMap& code_bytes_map,
                            const PageFontCodespaceMap& codespace_map,
                            const PageFontMatrixMap& matrix_map,
                            const PageFontVerticalMetricsMap& vmetrics_map,
                            const PageColorSpaceMap& color_space_map,
                            std::shared_ptr<const PageFormXObjectMap> forms, const float* ctm,
                            int depth, const Rect* page_clip, const Rect* clip,
                            const uint32_t* fill_color, const uint32_t* stroke_color,
                            const KorColorSpaceDef* fill_space,
                            const KorColorSpaceDef* stroke_space, const int* render_mode,
                            const HiddenPropertyNames* hidden_properties) {
  if (depth > kMaxFormDepth) return;
  PageBudget budget{limits::kMaxFormInvocationsPerPage, limits::kMaxFormContentBytesPerPage,
                    limits::kMaxCharsPerPage};
  InterpreterState st(sink, budget);
  const ThreadBufferLoan buffers(st);
  GraphicsTextState& gs = st.gs;
  if (ctm) std::copy(ctm, ctm + 6, gs.ctm);

  // PDF allows any two opposite corners for a page box; the clip test needs x0 <= x1.
  Rect page_rect;
  const Rect* normalized_page = nullptr;
  if (page_clip) {
    page_rect = Rect{std::min(page_clip->x0, page_clip->x1),
                     std::min(page_clip->y0, page_clip->y1),
                     std::max(page_clip->x0, page_clip->x1),
                     std::max(page_clip->y0, page_clip->y1)};
    normalized_page = &page_rect;
  }
  set_initial_clip(gs, normalized_page, clip);
  gs.fill_color = fill_color ? *fill_color : 0;
  gs.stroke_color = stroke_color ? *stroke_color : 0;
  gs.fill_space =
      fill_space ? std::make_shared<const KorColorSpaceDef>(*fill_space) : device_space(1);
  gs.stroke_space =
      stroke_space ? std::make_shared<const KorColorSpaceDef>(*stroke_space) : device_space(1);
  gs.render_mode = render_mode ? std::clamp(*render_mode, 0, 7) : 0;

  const Resources res{unicode_maps, width_maps,    code_bytes_map, codespace_map,
                      matrix_map,   vmetrics_map,  color_space_map, forms.get(),
                      depth,        normalized_page, hidden_properties};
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
                            const PageFontUnicodeMaps& unicode_maps,
                            const PageFontWidthMaps& width_maps,
                            const PageFontCodeBytesMap& code_bytes_map,
                            const PageFontCodespaceMap& codespace_map,
                            const PageFontMatrixMap& matrix_map,
                            const PageFontVerticalMetricsMap& vmetrics_map,
                            const PageColorSpaceMap& color_space_map,
                            std::shared_ptr<const PageFormXObjectMap> forms, const float* ctm,
                            int depth, const Rect* page_clip, const Rect* clip,
                            const uint32_t* fill_color, const uint32_t* stroke_color,
                            const KorColorSpaceDef* fill_space,
                            const KorColorSpaceDef* stroke_space, const int* render_mode,
                            const HiddenPropertyNames* hidden_properties) {
  ExtractorSink sink(extractor);
  run_to_sink(content, sink, unicode_maps, width_maps, code_bytes_map, codespace_map, matrix_map,
              vmetrics_map, color_space_map, std::move(forms), ctm, depth, page_clip, clip,
              fill_color, stroke_color, fill_space, stroke_space, render_mode, hidden_properties);
}

}  // namespace KorExtract
