#include "redact/content_rewriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "extract/extract_limits.h"
#include "fonts/font_limits.h"
#include "redact/content_tokens.h"
#include "redact/dict_text_entries.h"
#include "redact/paint_resources.h"
#include "redact/redact_limits.h"
#include "redact/redact_writer.h"

namespace korvane {

namespace {

using KorExtract::KorFormXObject;
using KorExtract::PageFormXObjectMap;

// The forms a stream may draw: a form's own nested forms over those of the streams that drew
// it. Looked up through the chain instead of merged, so a placement copies no form records.
struct FormScope {
  const PageFormXObjectMap* forms = nullptr;
  const FormScope* outer = nullptr;
  // The stream's own forms left out of forms for the depth bound.
  const std::set<std::string>* too_deep = nullptr;

  const KorFormXObject* find(const std::string& name) const {
    for (const FormScope* s = this; s != nullptr; s = s->outer) {
      if (s->forms == nullptr) continue;
      auto it = s->forms->find(name);
      if (it != s->forms->end()) return &it->second;
    }
    return nullptr;
  }
};

// The font maps a stream reads: a form's own over those of the streams that drew it. Looked up
// through the chain instead of merged, so a placement copies no maps; an entry found at a level
// hides the outer ones whatever it holds, as an override would.
struct FontScope {
  const KorExtract::PageFontWidthMaps* widths = nullptr;
  const KorExtract::PageFontCodeBytesMap* code_bytes = nullptr;
  const KorExtract::PageFontCodespaceMap* codespaces = nullptr;
  const KorExtract::PageFontVerticalMetricsMap* vmetrics = nullptr;
  const KorExtract::PageFontInkBoxes* ink_boxes = nullptr;
  const FontScope* outer = nullptr;

  KorRedactFontMetrics metrics(const std::string& name) const {
    const auto* width_map = find(&FontScope::widths, name);
    const int* code_bytes_entry = find(&FontScope::code_bytes, name);
    const auto* ranges = find(&FontScope::codespaces, name);
    KorRedactFontMetrics font =
        redact_font_metrics(width_map != nullptr ? width_map->get() : nullptr,
                            code_bytes_entry != nullptr ? *code_bytes_entry : 0,
                            ranges != nullptr ? ranges->get() : nullptr,
                            find(&FontScope::vmetrics, name));
    const auto* ink = find(&FontScope::ink_boxes, name);
    font.ink = ink != nullptr ? ink->get() : nullptr;
    return font;
  }

 private:
  template <typename Map>
  const typename Map::mapped_type* find(const Map* FontScope::*member,
                                        const std::string& name) const {
    for (const FontScope* s = this; s != nullptr; s = s->outer) {
      const Map* map = s->*member;
      if (map == nullptr) continue;
      const auto it = map->find(name);
      if (it != map->end()) return &it->second;
    }
    return nullptr;
  }
};

// A named property list as a sequence that lost glyphs writes it instead of its name.
struct StrippedList {
  bool resolved = false;  // false: the stream's resources are those of what draws it
  bool changed = false;   // the list held replacement text
  std::string text;       // when changed: " " and the list without that text
  int form_id = 0;        // whose resources hold it: a form's, or the page's (0)
};

// What every level of one page call shares.
struct RewriteCall {
  KorRedactedForms& forms_out;
  MarkedContentPropertyLists* property_lists = nullptr;
  PaintResources* paint = nullptr;
  size_t work_left = limits::kMaxRedactWorkBytes;
  size_t placements_left = KorExtract::limits::kMaxFormInvocationsPerPage;
  size_t copies_left = limits::kMaxRedactPropertyCopyBytes;
  KorExtract::InkBoxReader ink_boxes{};  // the glyph ink boxes the page and its forms read
  // By form object (0 the page) and name; each read and stripped once per call.
  std::map<std::pair<int, std::string>, StrippedList> lists{};
};

size_t token_items(const Token& t) {
  size_t n = 1;
  for (const Token& item : t.items) n += token_items(item);
  return n;
}

// The operators the rewriter acts on; every other keyword is only written back. Paths are
// followed for the areas that tiling patterns paint.
enum class Op { kOther, BT, ET, Tstar, Tj, TJ, Quote, DoubleQuote, Tf, Td, TD, Tm, TL, Tc, Tw, Tz,
                Ts, Tr, cm, gs, q, Q, BDC, BMC, EMC, Do, BI, PathPoint, PathCurve3, PathCurve2,
                re, Fill, Stroke, FillStroke, EndPath, w, FillColor, StrokeColor, scn, SCN };

Op op_of(std::string_view k) {
  switch (k.size()) {
    case 1:
      switch (k[0]) {
        case 'q': return Op::q;
        case 'Q': return Op::Q;
        case '\'': return Op::Quote;
        case '"': return Op::DoubleQuote;
        case 'm': case 'l': return Op::PathPoint;
        case 'c': return Op::PathCurve3;
        case 'v': case 'y': return Op::PathCurve2;
        case 'f': case 'F': return Op::Fill;
        case 'S': case 's': return Op::Stroke;
        case 'B': case 'b': return Op::FillStroke;
        case 'n': return Op::EndPath;
        case 'w': return Op::w;
        case 'g': case 'k': return Op::FillColor;
        case 'G': case 'K': return Op::StrokeColor;
        default: return Op::kOther;
      }
    case 2:
      if (k[1] == '*') {
        if (k[0] == 'f') return Op::Fill;
        if (k[0] == 'B' || k[0] == 'b') return Op::FillStroke;
        return k[0] == 'T' ? Op::Tstar : Op::kOther;
      }
      if (k == "re") return Op::re;
      if (k == "cs" || k == "sc" || k == "rg") return Op::FillColor;
      if (k == "CS" || k == "SC" || k == "RG") return Op::StrokeColor;
      switch (k[0]) {
        case 'T':
          switch (k[1]) {
            case 'j': return Op::Tj;
            case 'J': return Op::TJ;
            case 'd': return Op::Td;
            case 'f': return Op::Tf;
            case 'm': return Op::Tm;
            case 'D': return Op::TD;
            case 'L': return Op::TL;
            case 'c': return Op::Tc;
            case 'w': return Op::Tw;
            case 'z': return Op::Tz;
            case 's': return Op::Ts;
            case 'r': return Op::Tr;
            default: return Op::kOther;
          }
        case 'B':
          if (k[1] == 'T') return Op::BT;
          if (k[1] == 'I') return Op::BI;
          return Op::kOther;
        case 'E': return k[1] == 'T' ? Op::ET : Op::kOther;
        case 'c': return k[1] == 'm' ? Op::cm : Op::kOther;
        case 'g': return k[1] == 's' ? Op::gs : Op::kOther;
        case 'D': return k[1] == 'o' ? Op::Do : Op::kOther;
        default: return Op::kOther;
      }
    case 3:
      if (k == "BDC") return Op::BDC;
      if (k == "BMC") return Op::BMC;
      if (k == "EMC") return Op::EMC;
      if (k == "scn") return Op::scn;
      if (k == "SCN") return Op::SCN;
      return Op::kOther;
    default:
      return Op::kOther;
  }
}

// Writes the replacement elements of one show as "[e1 e2 ...] TJ", nothing when there are
// none, straight into the stream.
class TjArrayWriter : public TjSegmentSink {
 public:
  explicit TjArrayWriter(std::string& out) : out_(out) {}
  void kept(const uint8_t* bytes, size_t size) override {
    element();
    append_hex_string(out_, bytes, size);
    if (size > 0) kept_any_ = true;
  }
  void adjustment(float thousandths) override {
    element();
    append_pdf_number(out_, thousandths);
  }
  // A number of the shown array, as serialize_operand writes it.
  void array_number(const Token& number) {
    element();
    if (number.raw.empty()) {
      append_pdf_number(out_, narrow_to_float(number.number));
    } else {
      out_ += number.raw;
    }
  }
  void finish() {
    if (open_) out_ += "] TJ\n";
  }
  bool kept_any() const { return kept_any_; }

 private:
  void element() {
    out_.push_back(open_ ? ' ' : '[');
    open_ = true;
  }
  std::string& out_;
  bool open_ = false;
  bool kept_any_ = false;
};

// A tiling pattern a stream paints with: the areas painted (page space), and where its name
// stands in the stream's output.
struct PatternUse {
  KorPatternCell pattern;
  std::vector<KorExtract::Rect> painted{};
  bool everywhere = false;
  std::vector<std::pair<size_t, size_t>> operands{};  // (start, size)
};

class StreamRewriter {
 public:
  // ctm: the stream's default space on the page; area: where its glyphs are removed; form_id:
  // the object of the form or pattern being rewritten, 0 for the page's content; outer: the
  // rewriter of the stream that draws it.
  StreamRewriter(const RedactMatrix& ctm, const KorRedactArea& area, const FontScope& fonts,
                 const FormScope& scope, const KorExtract::GraphicsStateFonts* state_fonts,
                 RewriteCall& call, int depth, int form_id, const StreamRewriter* outer)
      : ctm_(ctm), base_ctm_(ctm), area_(area), fonts_(fonts), scope_(scope),
        state_fonts_(state_fonts), call_(call), depth_(depth), form_id_(form_id),
        outer_(outer) {}

  // A form runs in the graphics state of what draws it, its font included.
  void inherit_font(const KorRedactTextState& from) {
    text_.font_name = from.font_name;
    text_.font_size = from.font_size;
  }

  bool removed_any() const { return removed_any_; }
  // The copies this stream now draws, by the names its Do operators give.
  KorRedactDrawnCopies& draws() { return draws_; }

  std::string run(const uint8_t* data, size_t size) {
    if (size > call_.work_left) {
      throw std::runtime_error("redaction: the page and its forms exceed the work limit");
    }
    call_.work_left -= size;
    out_.reserve(size + size / 4 + 64);
    size_t pos = 0;
    while (pos < size) {
      const size_t start = pos;
      // Read straight into the next free operand slot, whose buffers earlier operators left.
      // Measured (callgrind, redact_bench's rewrite of every page) against fresh tokens per
      // operand: 10% fewer instructions on pgfmanual, 8-9% on freeculture and source2e.
      if (count_ == stack_.size()) stack_.emplace_back();
      Token& token = stack_[count_];
      const size_t next = next_content_token(data, pos, size, token);
      if (next <= pos) break;
      pos = next;
      if (token.type == Token::kNone) continue;
      if (token.type != Token::kOperator) {
        push_operand(token);
        continue;
      }
      const Op op = op_of(token.keyword);
      if (op == Op::BI) {
        // The token is the whole image, through its EI: copied as it stands, with a line end
        // after it so that the next token written does not run on from "EI".
        if (!fill_pattern_.empty()) paint_with(fill_pattern_, unit_square());
        out_.append(reinterpret_cast<const char*>(data + start), pos - start);
        out_.push_back('\n');
      } else {
        operator_(op, token.keyword);
      }
      count_ = 0;
      stack_items_ = 0;
    }
    // Sequences never closed still name their lists.
    for (const MarkedContent& m : marked_) {
      if (!m.name.empty()) named_.insert(m.name);
    }
    place_pattern_cells();
    return std::move(out_);
  }

  // The named lists whose written copies dropped their replacement text, by whose resources
  // hold them, and the list names the written text still gives to a BDC.
  std::set<std::pair<int, std::string>>& stripped() { return stripped_; }
  std::set<std::string>& named() { return named_; }

 private:
  // A token past the limit is left in its slot, which the next token overwrites.
  void push_operand(const Token& token) {
    const size_t items = token_items(token);
    if (stack_items_ + items > limits::kMaxOperandItems) return;
    stack_items_ += items;
    ++count_;
  }

  // The i-th of the last n operands, when there are at least n.
  const Token* last(size_t n, size_t i) const {
    if (count_ < n) return nullptr;
    return &stack_[count_ - n + i];
  }
  bool last_numbers(size_t n) const {
    if (count_ < n) return false;
    for (size_t i = count_ - n; i < count_; ++i) {
      if (stack_[i].type != Token::kNumber) return false;
    }
    return true;
  }
  float number_at(size_t n, size_t i) const { return narrow_to_float(last(n, i)->number); }
  const Token& back() const { return stack_[count_ - 1]; }
  bool last_is(int type) const { return count_ > 0 && back().type == type; }

  void write_operator(std::string_view keyword) {
    for (size_t i = 0; i < count_; ++i) serialize_operand(out_, stack_[i]);
    out_.emit_op(keyword);
  }

  void next_line() { translate_line_matrix(text_, 0, -text_.leading); }

  // The current font's metrics, looked up again only when the font name changed. Measured
  // (callgrind, redact_bench's rewrite of every page) against four map lookups per string: 12%
  // fewer instructions on pgfmanual, 8-9% on freeculture and source2e.
  const KorRedactFontMetrics& font() {
    if (!font_known_ || font_key_ != text_.font_name) {
      font_ = fonts_.metrics(text_.font_name);
      font_key_ = text_.font_name;
      font_known_ = true;
    }
    return font_;
  }

  void show_string(const std::vector<uint8_t>& bytes, TjArrayWriter& writer) {
    // Text shown with a pattern paints it where no path box says.
    if (!fill_pattern_.empty() && render_mode_ % 2 == 0) {  // 0, 2, 4 and 6 fill
      patterns_.at(fill_pattern_).everywhere = true;
    }
    if (!stroke_pattern_.empty() && (render_mode_ == 1 || render_mode_ == 2 ||
                                     render_mode_ == 5 || render_mode_ == 6)) {
      patterns_.at(stroke_pattern_).everywhere = true;
    }
    if (hit_test_string(bytes.data(), bytes.size(), text_, font(), ctm_, area_, writer,
                        &call_.ink_boxes)) {
      note_removal();
      if (clips()) clip_lost_glyphs_ = true;
    }
  }

  void show_alone(const std::vector<uint8_t>& bytes) {
    TjArrayWriter writer(out_);
    show_string(bytes, writer);
    finish_show(writer);
  }

  void finish_show(TjArrayWriter& writer) {
    writer.finish();
    if (clips() && writer.kept_any()) clip_kept_glyphs_ = true;
  }

  // Render modes 4 to 7 add the glyphs' outlines to the clip that ET applies.
  bool clips() const { return render_mode_ >= 4 && render_mode_ <= 7; }

  void begin_text_object() {
    text_.text_matrix = kRedactIdentity;
    text_.line_matrix = kRedactIdentity;
    // A BT inside a text object does not end it: its glyphs still make one clip.
    if (!in_text_) {
      clip_lost_glyphs_ = false;
      clip_kept_glyphs_ = false;
    }
    in_text_ = true;
    append_line(out_, "BT");
  }

  // At ET: the clip of a text object whose clipping glyphs were all removed would be no clip
  // at all, and what the page paints next would show outside the glyphs it was clipped to.
  // An empty clip keeps it hidden.
  void end_text_object() {
    append_line(out_, "ET");
    if (in_text_ && clip_lost_glyphs_ && !clip_kept_glyphs_) append_line(out_, "0 0 m h W n");
    in_text_ = false;
    clip_lost_glyphs_ = false;
    clip_kept_glyphs_ = false;
  }

  // Every open marked-content sequence now lost some of its glyphs.
  void note_removal() {
    removed_any_ = true;
    for (MarkedContent& m : marked_) m.lost_glyphs = true;
  }

  // BDC and BMC open a sequence; one whose properties may hold replacement text remembers
  // where its properties operand went in the output, and the dictionary or the name.
  void open_marked_content(const std::string& kw) {
    MarkedContent entry;
    const bool inline_dict = kw == "BDC" && last_is(Token::kDict) &&
                             may_hold_replacement_text(back().raw);
    // Optional content is told by the identity of its group, which a copy would not have.
    const bool named = kw == "BDC" && count_ >= 2 && last_is(Token::kName) &&
                       !(last(2, 0)->type == Token::kName && last(2, 0)->name == "OC");
    for (size_t i = 0; i < count_; ++i) {
      if (i + 1 == count_) entry.operand_start = out_.size();
      serialize_operand(out_, stack_[i]);
    }
    entry.operand_end = out_.size();
    out_.emit_op(kw);
    if (inline_dict) {
      entry.dict = back().raw;
    } else if (named) {
      entry.name = resource_key(back().name);
    } else {
      entry.operand_start = std::string::npos;
    }
    if (marked_.size() < KorExtract::limits::kMaxMarkedContentDepth) {
      marked_.push_back(std::move(entry));
    } else {
      if (named) named_.insert(resource_key(back().name));
      ++untracked_marked_;
    }
  }

  // The replacement text of a sequence that lost glyphs would give the removed text back. A
  // named property list is shared with whatever else names it, so the sequence gets an inline
  // copy without that text instead.
  void close_marked_content(const std::string& kw) {
    if (untracked_marked_ > 0) {
      --untracked_marked_;
    } else if (!marked_.empty()) {
      MarkedContent& m = marked_.back();
      if (m.lost_glyphs && m.operand_start != std::string::npos) {
        const size_t operand_size = m.operand_end - m.operand_start;
        if (m.name.empty()) {
          std::string kept = without_replacement_text(m.dict);
          if (kept.size() != m.dict.size()) {
            kept.insert(kept.begin(), ' ');
            replace_output(m.operand_start, operand_size, kept);
          }
        } else if (const StrippedList* list = stripped_list(m.name);
                   list != nullptr && list->changed) {
          spend_copy(list->text.size());
          replace_output(m.operand_start, operand_size, list->text);
          stripped_.emplace(list->form_id, m.name);
          m.name.clear();
        }
      }
      if (!m.name.empty()) named_.insert(m.name);
      marked_.pop_back();
    }
    write_operator(kw);
  }

  void spend_copy(size_t bytes) {
    if (bytes > call_.copies_left) {
      throw std::runtime_error("redaction: the page's marked content copies exceed the limit");
    }
    call_.copies_left -= bytes;
  }

  // The property list a name stands for: from the form's own resources, else from those of
  // the streams that draw it, as the form runs with them. Null when no stream's resources
  // answer.
  const StrippedList* stripped_list(const std::string& name) {
    if (call_.property_lists == nullptr) return nullptr;
    for (const StreamRewriter* level = this; level != nullptr; level = level->outer_) {
      if (level->form_id_ < 0) continue;
      auto key = std::make_pair(level->form_id_, name);
      auto it = call_.lists.find(key);
      if (it == call_.lists.end()) {
        StrippedList entry;
        entry.form_id = level->form_id_;
        const std::optional<std::string> found =
            call_.property_lists->property_list(level->form_id_, name);
        if (found) {
          entry.resolved = true;
          spend_copy(found->size());  // read and parsed once
          std::string kept = without_replacement_text(*found);
          if (kept.size() != found->size()) {
            entry.changed = true;
            entry.text = " " + kept;
          }
        }
        it = call_.lists.emplace(std::move(key), std::move(entry)).first;
      }
      if (it->second.resolved) return &it->second;
    }
    return nullptr;
  }

  // TJ numbers move the pen down the column when the current font writes vertically.
  bool writes_vertically() { return font().vertical != nullptr; }

  void show_array(const Token& array) {
    TjArrayWriter writer(out_);
    for (const Token& item : array.items) {
      if (item.type == Token::kString) {
        show_string(item.bytes, writer);
      } else if (item.type == Token::kNumber) {
        const float n = narrow_to_float(item.number);
        writer.array_number(item);
        if (writes_vertically()) {
          const float ty = -n / 1000.0f * text_.font_size;
          text_.text_matrix[4] += ty * text_.text_matrix[2];
          text_.text_matrix[5] += ty * text_.text_matrix[3];
        } else {
          const float tx = -n / 1000.0f * text_.font_size * text_.horizontal_scale / 100.0f;
          text_.text_matrix[4] += tx * text_.text_matrix[0];
          text_.text_matrix[5] += tx * text_.text_matrix[1];
        }
      }
    }
    finish_show(writer);
  }

  [[noreturn]] static void throw_too_deep() { throw std::runtime_error(forms_too_deep_reason()); }

  // Whether form obj_id is this stream or one of the streams that draw it.
  bool draws_itself(int obj_id) const {
    if (obj_id <= 0) return false;
    for (const StreamRewriter* level = this; level != nullptr; level = level->outer_) {
      if (level->form_id_ == obj_id) return true;
    }
    return false;
  }

  void draw_form() {
    std::string key;
    const KorFormXObject* form = nullptr;
    if (last_is(Token::kName)) {
      key = resource_key(back().name);
      // Its text was never read, so no glyph of it could be hit or kept.
      if (scope_.too_deep != nullptr && scope_.too_deep->count(key) != 0) throw_too_deep();
      form = scope_.find(key);
    }
    if (form != nullptr && form->content && !form->content->empty() &&
        !draws_itself(form->obj_id)) {
      const RedactMatrix form_matrix{form->matrix[0], form->matrix[1], form->matrix[2],
                                     form->matrix[3], form->matrix[4], form->matrix[5]};
      RedactMatrix child_ctm;
      concat_matrix(form_matrix, ctm_, child_ctm);
      if (std::optional<std::string> copy =
              place(*form, child_ctm, area_, KorCopyKind::kForm, nullptr, true)) {
        // This placement draws the copy, under a name of its own.
        stack_[count_ - 1].name = std::move(*copy);
      }
    }
    // An image mask, or a form, painted while a pattern is the colour: the form's box or the
    // image's unit square.
    if (!fill_pattern_.empty() || !stroke_pattern_.empty()) {
      KorExtract::Rect box = unit_square();
      if (form != nullptr && form->has_bbox) {
        const RedactMatrix m{form->matrix[0], form->matrix[1], form->matrix[2],
                             form->matrix[3], form->matrix[4], form->matrix[5]};
        RedactMatrix to_page;
        concat_matrix(m, ctm_, to_page);
        const float* bbox = form->bbox;
        const auto b = transform_rect_bbox(to_page, bbox[0], bbox[1], bbox[2], bbox[3]);
        box = KorExtract::Rect{b[0], b[1], b[2], b[3]};
      }
      if (!fill_pattern_.empty()) paint_with(fill_pattern_, box);
      if (!stroke_pattern_.empty()) paint_with(stroke_pattern_, box);
    }
  }

  // Rewrites a stream that this one draws (a form placed, a soft mask's group, a pattern's
  // cell) with its default space at ctm and the glyphs of area removed. The name of the copy
  // the drawing must name instead when it lost glyphs; no value when the stream is drawn as it
  // is. mask: the graphics state naming a soft mask's group.
  std::optional<std::string> place(const KorFormXObject& form, const RedactMatrix& ctm,
                                   const KorRedactArea& area, KorCopyKind kind,
                                   const KorSoftMaskGroup* mask, bool inherits_font) {
    // Extraction reads forms this deep; a deeper one could hold text under a zone that no
    // pass would see.
    if (depth_ >= KorExtract::kMaxFormDepth) throw_too_deep();
    if (call_.placements_left == 0) {
      throw std::runtime_error("redaction: the page draws too many form placements");
    }
    --call_.placements_left;
    const FontScope child_fonts{form.font_widths.get(),     form.font_code_bytes.get(),
                                form.font_codespaces.get(), form.font_vmetrics.get(),
                                form.font_ink_boxes.get(),  &fonts_};
    const FormScope child_scope{form.nested.get(), &scope_, form.forms_too_deep.get()};
    // Each placement starts from the stream as it is: a placement outside every zone, or on
    // another page, keeps drawing the original.
    const std::vector<uint8_t>& input = *form.content;
    StreamRewriter child(ctm, area, child_fonts, child_scope, form.graphics_state_fonts.get(),
                         call_, depth_ + 1, form.obj_id > 0 ? form.obj_id : -1, this);
    if (inherits_font) child.inherit_font(text_);
    std::string result = child.run(input.data(), input.size());
    named_.insert(child.named().begin(), child.named().end());
    if (!child.removed_any() || form.obj_id <= 0) {
      if (form.obj_id > 0) call_.forms_out.kept.insert(form.obj_id);
      // The original is drawn: its sequences name their lists as they did.
      for (const auto& [level, name] : child.stripped()) named_.insert(name);
      return std::nullopt;
    }
    stripped_.insert(child.stripped().begin(), child.stripped().end());
    note_removal();
    KorRedactedForm copy{form.obj_id, std::vector<uint8_t>(result.begin(), result.end()),
                         std::move(child.draws()), kind, {}, {}};
    if (mask != nullptr) {
      copy.state = mask->state;
      copy.mask = mask->mask;
    }
    const size_t index = call_.forms_out.add(std::move(copy));
    std::string copy_name = KorRedactedForms::name_of(index);
    draws_[copy_name] = index;
    return copy_name;
  }

  // The answer of the first stream, from this one out through those that draw it, that has
  // resources of its own: a stream without them runs with those of what draws it.
  template <typename Result, typename Ask>
  std::optional<Result> ask_resources(Ask&& ask) const {
    if (call_.paint == nullptr) return std::nullopt;
    for (const StreamRewriter* level = this; level != nullptr; level = level->outer_) {
      if (level->form_id_ < 0) continue;
      if (std::optional<Result> found = ask(level->form_id_)) return found;
    }
    return std::nullopt;
  }

  // The unit square of the current space (an image) on the page.
  KorExtract::Rect unit_square() const {
    const auto b = transform_rect_bbox(ctm_, 0, 0, 1, 1);
    return KorExtract::Rect{b[0], b[1], b[2], b[3]};
  }

  // The current path's bounding box grows by a point of the current space.
  void path_point(float x, float y) {
    const float px = ctm_[0] * x + ctm_[2] * y + ctm_[4];
    const float py = ctm_[1] * x + ctm_[3] * y + ctm_[5];
    if (!path_valid_) {
      path_box_ = KorExtract::Rect{px, py, px, py};
      path_valid_ = true;
      return;
    }
    path_box_.x0 = std::min(path_box_.x0, px);
    path_box_.y0 = std::min(path_box_.y0, py);
    path_box_.x1 = std::max(path_box_.x1, px);
    path_box_.y1 = std::max(path_box_.y1, py);
  }

  // m, l, c, v, y: the last points operands.
  void path_points(size_t points) {
    if (!last_numbers(2 * points)) return;
    for (size_t k = 0; k < points; ++k) {
      path_point(number_at(2 * points, 2 * k), number_at(2 * points, 2 * k + 1));
    }
  }

  // re
  void path_rectangle() {
    if (!last_numbers(4)) return;
    const float x = number_at(4, 0), y = number_at(4, 1);
    const float x1 = x + number_at(4, 2), y1 = y + number_at(4, 3);
    path_point(x, y);
    path_point(x1, y);
    path_point(x1, y1);
    path_point(x, y1);
  }

  // The painting operators end the path; one painted with a pattern adds its box to the
  // pattern's areas, a stroke's widened by its width (miter joins included) in page units.
  void paint_path(bool fill, bool stroke) {
    if (path_valid_) {
      if (fill && !fill_pattern_.empty()) paint_with(fill_pattern_, path_box_);
      if (stroke && !stroke_pattern_.empty()) {
        const float scale = std::sqrt(ctm_[0] * ctm_[0] + ctm_[1] * ctm_[1] +
                                      ctm_[2] * ctm_[2] + ctm_[3] * ctm_[3]);
        const float out = (5.0f * std::fabs(line_width_) + 1.0f) * scale;
        paint_with(stroke_pattern_, KorExtract::Rect{path_box_.x0 - out, path_box_.y0 - out,
                                                     path_box_.x1 + out, path_box_.y1 + out});
      }
    }
    path_valid_ = false;
  }

  void paint_with(const std::string& pattern, const KorExtract::Rect& box) {
    PatternUse& use = patterns_.at(pattern);
    if (!(box.x0 <= box.x1 && box.y0 <= box.y1)) {
      use.everywhere = true;  // a box of numbers that are no numbers bounds nothing
      return;
    }
    // Past the bound the areas become one box that holds them all.
    if (use.painted.size() >= limits::kMaxPatternPaintBoxes) {
      KorExtract::Rect all = box;
      for (const KorExtract::Rect& r : use.painted) {
        all = KorExtract::Rect{std::min(all.x0, r.x0), std::min(all.y0, r.y0),
                               std::max(all.x1, r.x1), std::max(all.y1, r.y1)};
      }
      use.painted.assign(1, all);
      return;
    }
    use.painted.push_back(box);
  }

  // scn, SCN: a name as the last operand sets a pattern, whose name in the output is noted
  // for its cell's copy.
  void set_pattern_color(std::string& current, std::string_view kw) {
    current.clear();
    if (last_is(Token::kName)) {
      std::string key = resource_key(back().name);
      auto use = patterns_.find(key);
      if (use == patterns_.end()) {
        const std::optional<KorPatternCell> pattern = ask_resources<KorPatternCell>(
            [&](int id) { return call_.paint->tiling_pattern(id, key); });
        if (pattern && pattern->cell) use = patterns_.emplace(key, PatternUse{*pattern}).first;
      }
      if (use != patterns_.end()) {
        for (size_t i = 0; i + 1 < count_; ++i) serialize_operand(out_, stack_[i]);
        const size_t start = out_.size();
        serialize_operand(out_, back());
        use->second.operands.emplace_back(start, out_.size() - start);
        out_.emit_op(kw);
        current = std::move(key);
        return;
      }
    }
    write_operator(kw);
  }

  // At the end of the stream, each pattern it painted with is placed: its cell, under the
  // zones where they meet the areas painted, repeated by its steps.
  void place_pattern_cells() {
    std::vector<std::pair<std::pair<size_t, size_t>, std::string>> renames;
    for (auto& [name, use] : patterns_) {
      if (!use.everywhere && use.painted.empty()) continue;
      const KorFormXObject& cell = *use.pattern.cell;
      if (draws_itself(cell.obj_id)) continue;
      const KorRedactArea area = cell_area(use);
      if (area.zones.empty()) {
        if (cell.obj_id > 0) call_.forms_out.kept.insert(cell.obj_id);
        continue;
      }
      const RedactMatrix matrix{cell.matrix[0], cell.matrix[1], cell.matrix[2],
                                cell.matrix[3], cell.matrix[4], cell.matrix[5]};
      RedactMatrix cell_ctm;
      concat_matrix(matrix, base_ctm_, cell_ctm);
      if (std::optional<std::string> copy =
              place(cell, cell_ctm, area, KorCopyKind::kPattern, nullptr, false)) {
        for (const auto& operand : use.operands) renames.emplace_back(operand, " /" + *copy);
      }
    }
    // From the end, so that each position still holds what it held.
    std::sort(renames.begin(), renames.end(),
              [](const auto& a, const auto& b) { return a.first.first > b.first.first; });
    for (const auto& [operand, text] : renames) out_.replace(operand.first, operand.second, text);
  }

  // Where a pattern's cell loses glyphs: the zones cut to the areas painted, repeated by the
  // pattern's steps in its space on the page. In a stream that repeats itself, repetitions of
  // repetitions are not followed: every glyph under a zone's reach goes.
  KorRedactArea cell_area(const PatternUse& use) const {
    KorRedactArea area;
    area.repeats = true;
    if (area_.repeats) {
      area.zones = area_.zones;
      area.dense = true;
      return area;
    }
    for (const KorRedactZone& z : area_.zones) {
      if (use.everywhere) {
        area.zones.push_back(z);
        continue;
      }
      for (const KorExtract::Rect& p : use.painted) {
        const KorRedactZone cut{std::max(z.x0, p.x0), std::max(z.y0, p.y0), std::min(z.x1, p.x1),
                                std::min(z.y1, p.y1)};
        if (cut.x0 <= cut.x1 && cut.y0 <= cut.y1) area.zones.push_back(cut);
      }
    }
    const KorFormXObject& cell = *use.pattern.cell;
    const RedactMatrix matrix{cell.matrix[0], cell.matrix[1], cell.matrix[2],
                              cell.matrix[3], cell.matrix[4], cell.matrix[5]};
    RedactMatrix to_page;
    concat_matrix(matrix, base_ctm_, to_page);
    const double a = to_page[0], b = to_page[1], c = to_page[2], d = to_page[3];
    const double det = a * d - b * c;
    area.to_cell = RedactMatrix{static_cast<float>(d / det), static_cast<float>(-b / det),
                                static_cast<float>(-c / det), static_cast<float>(a / det), 0, 0};
    area.dense = !(det != 0) || !std::isfinite(det) ||
                 !std::all_of(area.to_cell.begin(), area.to_cell.begin() + 4,
                              [](float v) { return std::isfinite(v); });
    area.xstep = std::fabs(use.pattern.xstep);
    area.ystep = std::fabs(use.pattern.ystep);
    return area;
  }

  // out_ with [start, start + size) replaced; the pattern names noted after it move along.
  void replace_output(size_t start, size_t size, const std::string& text) {
    out_.replace(start, size, text);
    for (auto& [name, use] : patterns_) {
      for (auto& operand : use.operands) {
        if (operand.first > start) operand.first = operand.first - size + text.size();
      }
    }
  }

  // The operator table. The showing and marked-content operators write their own output;
  // every other operator goes out as it came, after what it changes in the state.
  void operator_(Op op, const std::string& kw) {
    switch (op) {
      case Op::BT: begin_text_object(); return;
      case Op::ET: end_text_object(); return;
      case Op::Tstar: next_line(); append_line(out_, "T*"); return;
      case Op::Tj: show_string_operator(kw); return;
      case Op::TJ: show_array_operator(kw); return;
      case Op::Quote: next_line_show(kw); return;
      case Op::DoubleQuote: quote_show(kw); return;
      case Op::BDC: case Op::BMC: open_marked_content(kw); return;
      case Op::EMC: close_marked_content(kw); return;
      case Op::Tf: set_font(); break;
      case Op::Td: move_text(false); break;
      case Op::TD: move_text(true); break;
      case Op::Tm: set_text_matrix(); break;
      case Op::TL: set_text_number(&KorRedactTextState::leading); break;
      case Op::Tc: set_text_number(&KorRedactTextState::char_spacing); break;
      case Op::Tw: set_text_number(&KorRedactTextState::word_spacing); break;
      case Op::Tz: set_text_number(&KorRedactTextState::horizontal_scale); break;
      case Op::Ts: set_text_number(&KorRedactTextState::rise); break;
      case Op::Tr: set_render_mode(); break;
      case Op::cm: concat_ctm(); break;
      case Op::gs: set_graphics_state(); break;
      case Op::q: save_state(); break;
      case Op::Q: restore_state(); break;
      case Op::Do: draw_form(); break;
      case Op::PathPoint: path_points(1); break;
      case Op::PathCurve3: path_points(3); break;
      case Op::PathCurve2: path_points(2); break;
      case Op::re: path_rectangle(); break;
      case Op::Fill: paint_path(true, false); break;
      case Op::Stroke: paint_path(false, true); break;
      case Op::FillStroke: paint_path(true, true); break;
      case Op::EndPath: path_valid_ = false; break;
      case Op::w: if (last_is(Token::kNumber)) line_width_ = narrow_to_float(back().number); break;
      case Op::FillColor: fill_pattern_.clear(); break;
      case Op::StrokeColor: stroke_pattern_.clear(); break;
      case Op::scn: set_pattern_color(fill_pattern_, kw); return;
      case Op::SCN: set_pattern_color(stroke_pattern_, kw); return;
      case Op::BI:  // the run loop copies inline images through
      case Op::kOther: break;
    }
    write_operator(kw);
  }

  // Tj
  void show_string_operator(const std::string& kw) {
    if (last_is(Token::kString)) {
      show_alone(back().bytes);
    } else {
      write_operator(kw);
    }
  }

  // TJ
  void show_array_operator(const std::string& kw) {
    if (last_is(Token::kArray)) {
      show_array(back());
    } else {
      write_operator(kw);
    }
  }

  // '
  void next_line_show(const std::string& kw) {
    next_line();
    if (last_is(Token::kString)) {
      append_line(out_, "T*");
      show_alone(back().bytes);
    } else {
      write_operator(kw);
    }
  }

  // Tf
  void set_font() {
    if (count_ >= 2) {
      if (last_is(Token::kNumber)) text_.font_size = narrow_to_float(back().number);
      const Token* name = last(2, 0);
      if (name->type == Token::kName) text_.font_name = resource_key(name->name);
    }
  }

  // gs: a graphics state whose /Font sets the font as Tf does, under its own key; one that
  // sets a soft mask draws the mask's group here, in the current space.
  void set_graphics_state() {
    if (!last_is(Token::kName)) return;
    const std::string key = resource_key(back().name);
    if (state_fonts_ != nullptr) {
      const auto it = state_fonts_->find(key);
      if (it != state_fonts_->end()) {
        text_.font_name = it->second.font_key;
        text_.font_size = it->second.size;
      }
    }
    const std::optional<KorSoftMaskGroup> mask = ask_resources<KorSoftMaskGroup>(
        [&](int id) { return call_.paint->soft_mask(id, key); });
    if (!mask || !mask->group || draws_itself(mask->group->obj_id)) return;
    const KorFormXObject& group = *mask->group;
    const RedactMatrix matrix{group.matrix[0], group.matrix[1], group.matrix[2],
                              group.matrix[3], group.matrix[4], group.matrix[5]};
    RedactMatrix group_ctm;
    concat_matrix(matrix, ctm_, group_ctm);
    if (std::optional<std::string> copy =
            place(group, group_ctm, area_, KorCopyKind::kSoftMask, &*mask, false)) {
      stack_[count_ - 1].name = std::move(*copy);
    }
  }

  // Td, and TD, which also sets the leading.
  void move_text(bool sets_leading) {
    if (last_numbers(2)) {
      const float tx = number_at(2, 0), ty = number_at(2, 1);
      if (sets_leading) text_.leading = -ty;
      translate_line_matrix(text_, tx, ty);
    }
  }

  // Tm
  void set_text_matrix() {
    if (last_numbers(6)) {
      for (size_t i = 0; i < 6; ++i) text_.text_matrix[i] = number_at(6, i);
      text_.line_matrix = text_.text_matrix;
    }
  }

  // TL, Tc, Tw, Tz, Ts: one number of the text state.
  void set_text_number(float KorRedactTextState::*field) {
    if (last_is(Token::kNumber)) text_.*field = narrow_to_float(back().number);
  }

  // Tr
  void set_render_mode() {
    if (last_is(Token::kNumber)) {
      const double mode = back().number;
      render_mode_ = mode >= 0 && mode <= 7 ? static_cast<int>(mode) : 0;
    }
  }

  // cm
  void concat_ctm() {
    if (last_numbers(6)) {
      RedactMatrix m;
      for (size_t i = 0; i < 6; ++i) m[i] = number_at(6, i);
      concat_matrix(m, ctm_, ctm_);
    }
  }

  // q
  void save_state() {
    if (saved_.size() < KorExtract::limits::kMaxSavedStates) {
      saved_.push_back(KorRedactSavedState{ctm_, text_, in_text_, render_mode_, line_width_,
                                           fill_pattern_, stroke_pattern_});
    } else {
      ++unsaved_q_;
    }
  }

  // Q
  void restore_state() {
    if (unsaved_q_ > 0) {
      --unsaved_q_;
    } else if (!saved_.empty()) {
      ctm_ = saved_.back().ctm;
      text_ = std::move(saved_.back().text);
      in_text_ = saved_.back().in_text_object;
      render_mode_ = saved_.back().render_mode;
      line_width_ = saved_.back().line_width;
      fill_pattern_ = std::move(saved_.back().fill_pattern);
      stroke_pattern_ = std::move(saved_.back().stroke_pattern);
      saved_.pop_back();
    }
  }

  // An operand that is not a number counts as 0.
  void write_number_operand(const Token& operand) {
    if (operand.type == Token::kNumber) {
      serialize_operand(out_, operand);
    } else {
      out_.emit_number(0);
    }
  }

  void quote_show(const std::string& kw) {
    if (count_ < 3) {
      write_operator(kw);
      return;
    }
    const Token* tw = last(3, 0);
    const Token* tc = last(3, 1);
    const float word = tw->type == Token::kNumber ? narrow_to_float(tw->number) : 0.0f;
    const float chars = tc->type == Token::kNumber ? narrow_to_float(tc->number) : 0.0f;
    if (tw->type == Token::kNumber) text_.word_spacing = word;
    if (tc->type == Token::kNumber) text_.char_spacing = chars;
    next_line();
    if (last_is(Token::kString)) {
      write_number_operand(*tw);
      out_.emit_op("Tw");
      write_number_operand(*tc);
      out_.emit_op("Tc");
      append_line(out_, "T*");
      show_alone(back().bytes);
    } else {
      write_operator(kw);
    }
  }

  RedactMatrix ctm_;
  const RedactMatrix base_ctm_;  // the stream's default space: where its patterns lie
  const KorRedactArea& area_;
  const FontScope& fonts_;
  const FormScope& scope_;
  const KorExtract::GraphicsStateFonts* state_fonts_;  // null: no graphics state sets a font
  RewriteCall& call_;
  const int depth_;
  const int form_id_;  // below 0: a form whose object is unknown
  const StreamRewriter* outer_;
  KorRedactTextState text_;
  // Inside BT ... ET: a nested BT keeps the object's clip going, and only an open object's
  // ET can owe an empty clip.
  bool in_text_ = false;
  int render_mode_ = 0;
  // Whether the current text object removed, and kept, glyphs shown in a clipping mode.
  bool clip_lost_glyphs_ = false;
  bool clip_kept_glyphs_ = false;
  std::vector<KorRedactSavedState> saved_;
  size_t unsaved_q_ = 0;
  std::vector<Token> stack_;  // operand slots, reused from operator to operator
  size_t count_ = 0;          // operands in stack_
  size_t stack_items_ = 0;
  KorRedactFontMetrics font_;
  std::string font_key_;
  bool font_known_ = false;
  KorRedactWriter out_;
  bool removed_any_ = false;
  KorRedactDrawnCopies draws_;
  struct MarkedContent {
    // The properties operand in the output (its leading space included), when it may hold
    // replacement text: an inline dictionary or a name.
    size_t operand_start = std::string::npos;
    size_t operand_end = 0;
    std::string dict;  // inline
    std::string name;  // named
    bool lost_glyphs = false;
  };
  std::vector<MarkedContent> marked_;
  size_t untracked_marked_ = 0;
  // The current path's bounding box on the page, and what paints with patterns.
  KorExtract::Rect path_box_;
  bool path_valid_ = false;
  float line_width_ = 1;
  std::map<std::string, PatternUse> patterns_;
  std::string fill_pattern_, stroke_pattern_;  // names in patterns_; empty: no pattern
  std::set<std::pair<int, std::string>> stripped_;
  std::set<std::string> named_;
};

}  // namespace

std::string forms_too_deep_reason() {
  return "its forms nest deeper than " + std::to_string(KorExtract::kMaxFormDepth) + " levels";
}

std::string redact_content_stream(const uint8_t* content, size_t size,
                                  const RedactStreamInputs& in, KorRedactedForms& forms_out) {
  if (size == 0) return {};
  RewriteCall call{forms_out, in.property_lists, in.paint_resources};
  const FontScope fonts{&in.widths,   &in.code_bytes, &in.codespaces,
                        &in.vmetrics, in.ink_boxes,   nullptr};
  const FormScope scope{in.forms, nullptr};
  KorRedactArea area;
  area.zones = in.zones;
  StreamRewriter rewriter(in.ctm, area, fonts, scope, in.graphics_state_fonts, call, in.depth, 0,
                          nullptr);
  std::string out = rewriter.run(content, size);
  for (const auto& [name, index] : rewriter.draws()) forms_out.top_draws[name] = index;
  for (const auto& [form, name] : rewriter.stripped()) {
    forms_out.stripped_lists.insert(KorStrippedList{-1, form, name});
  }
  forms_out.named_lists.insert(rewriter.named().begin(), rewriter.named().end());
  return out;
}

}  // namespace korvane
