#include "fonts/type3_glyph_boxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "fonts/array_numbers.h"
#include "fonts/font_limits.h"
#include "fonts/font_streams.h"
#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/lexers.h"
#include "pdf/number_readers.h"
#include "pdf/ref_values.h"

namespace KorExtract {
namespace {

using Matrix = std::array<double, 6>;

constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Operands a procedure operator reads at most (d1 and cm take six).
constexpr size_t kKeptOperands = 6;

bool is_coordinate(double v) { return std::fabs(v) <= kMaxType3GlyphCoordinate; }

// out = a x b, a applied first.
Matrix concat(const Matrix& a, const Matrix& b) {
  return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
          a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
          a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

class Extent {
 public:
  void add(double x, double y) {
    if (!is_coordinate(x) || !is_coordinate(y)) return;
    if (!valid_) {
      box_ = {x, y, x, y};
      valid_ = true;
      return;
    }
    box_[0] = std::min(box_[0], x);
    box_[1] = std::min(box_[1], y);
    box_[2] = std::max(box_[2], x);
    box_[3] = std::max(box_[3], y);
  }
  void add(const Matrix& m, double x, double y) {
    add(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
  }
  void add(const Rect& r) {
    add(r.x0, r.y0);
    add(r.x1, r.y1);
  }
  bool valid() const { return valid_; }
  const std::array<double, 4>& bounds() const { return box_; }
  bool get(Rect& out) const {
    if (!valid_) return false;
    out = Rect{saturating_float(box_[0]), saturating_float(box_[1]), saturating_float(box_[2]),
               saturating_float(box_[3])};
    return true;
  }

 private:
  bool valid_ = false;
  std::array<double, 4> box_{};
};

// The operands of the operator being read, numbers as they are and anything else as NaN; only
// the last few count.
class Operands {
 public:
  void push(double v) {
    if (count_ == kKeptOperands) {
      std::copy(values_.begin() + 1, values_.end(), values_.begin());
      --count_;
    }
    values_[count_++] = v;
  }
  void clear() { count_ = 0; }
  // The last n operands when all of them are numbers.
  const double* numbers(size_t n) const {
    if (count_ < n) return nullptr;
    const double* first = values_.data() + (count_ - n);
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite(first[i])) return nullptr;
    }
    return first;
  }

 private:
  std::array<double, kKeptOperands> values_{};
  size_t count_ = 0;
};

bool starts_number(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A value that is not a number (string, dictionary, array, name): the index after it, npos
// when it never closes.
size_t skip_other_value(std::string_view text, size_t pos) {
  const char c = text[pos];
  if (c == '(') return string_end_at(text, pos);
  if (c == '<') {
    return pos + 1 < text.size() && text[pos + 1] == '<' ? dict_end_at(text, pos)
                                                          : string_end_at(text, pos);
  }
  if (c == '[') return array_end_at(text, pos);
  if (c == '/') {
    ++pos;
    while (pos < text.size() && !is_token_delimiter(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
  }
  return pos + 1;  // a stray closing delimiter or brace
}

class ProcedureScan;

// The forms a procedure (or a form it draws) may name, measured by what they draw.
class DrawnForms {
 public:
  DrawnForms(KorPdfDocument& doc, const std::string& resources, size_t& bytes_left, int depth)
      : doc_(doc), bytes_left_(bytes_left), depth_(depth) {
    if (resources.empty()) return;
    const std::string xobjects = doc.find_resource_dict(resources, "/XObject", false);
    if (!xobjects.empty()) refs_ = parse_resource_refs(xobjects);
  }

  // Adds to drawn what the form `name` draws under ctm, within its /BBox; false when the name
  // is no form (an image) or is not followed (too deep, out of bytes).
  bool measure(const std::string& name, const Matrix& ctm, Extent& drawn);

 private:
  KorPdfDocument& doc_;
  size_t& bytes_left_;
  int depth_;
  std::map<std::string, int> refs_;
};

// What the procedure draws, in glyph space, as it draws it: paths (control points included),
// images under the current matrix and, when forms are given, forms by what they draw. The
// declared box ends the reading unless the ink is asked for: renderers paint past it.
class ProcedureScan {
 public:
  explicit ProcedureScan(DrawnForms* forms = nullptr, const Matrix& ctm = kIdentity)
      : forms_(forms), ctm_(ctm) {}

  // False to stop reading: d1 gave the box, or an inline image's data follows.
  bool run(std::string_view keyword) {
    if (keyword == "d1") {
      const double* n = operands_.numbers(6);
      // A declared box with height is the glyph's own word on what it paints.
      if (n != nullptr && n[5] > n[3] && is_coordinate(n[2]) && is_coordinate(n[3]) &&
          is_coordinate(n[4]) && is_coordinate(n[5])) {
        declared_ = Rect{saturating_float(std::min(n[2], n[4])), saturating_float(n[3]),
                         saturating_float(std::max(n[2], n[4])), saturating_float(n[5])};
        has_declared_ = true;
        if (forms_ == nullptr) return false;
      }
    } else if (keyword == "cm") {
      if (const double* n = operands_.numbers(6)) {
        ctm_ = concat(Matrix{n[0], n[1], n[2], n[3], n[4], n[5]}, ctm_);
      }
    } else if (keyword == "q") {
      if (saved_.size() < kMaxType3GlyphSavedStates) {
        saved_.push_back(ctm_);
      } else {
        ++unsaved_;
      }
    } else if (keyword == "Q") {
      if (unsaved_ > 0) {
        --unsaved_;
      } else if (!saved_.empty()) {
        ctm_ = saved_.back();
        saved_.pop_back();
      }
    } else if (keyword == "m" || keyword == "l") {
      points(1);
    } else if (keyword == "c") {
      points(3);
    } else if (keyword == "v" || keyword == "y") {
      points(2);
    } else if (keyword == "re") {
      if (const double* n = operands_.numbers(4)) {
        drawn_.add(ctm_, n[0], n[1]);
        drawn_.add(ctm_, n[0] + n[2], n[1]);
        drawn_.add(ctm_, n[0], n[1] + n[3]);
        drawn_.add(ctm_, n[0] + n[2], n[1] + n[3]);
      }
    } else if (keyword == "Do" && forms_ != nullptr && forms_->measure(name_, ctm_, drawn_)) {
      // measured by what the form draws
    } else if (keyword == "Do" || keyword == "BI") {
      drawn_.add(ctm_, 0, 0);
      drawn_.add(ctm_, 1, 0);
      drawn_.add(ctm_, 0, 1);
      drawn_.add(ctm_, 1, 1);
      // Image data cannot be read as tokens; bitmap glyphs end with their image.
      if (keyword == "BI") return false;
    }
    operands_.clear();
    name_.clear();
    return true;
  }

  Operands& operands() { return operands_; }
  void name(std::string_view text) { name_.assign(text); }

  // With forms, what is drawn, else the declared box; without, the declared box first.
  bool box(Rect& out) const {
    if (forms_ != nullptr && drawn_.get(out)) return true;
    if (has_declared_) {
      out = declared_;
      return true;
    }
    return drawn_.get(out);
  }
  const Extent& drawn() const { return drawn_; }

 private:
  void points(size_t count) {
    if (const double* n = operands_.numbers(2 * count)) {
      for (size_t i = 0; i < count; ++i) drawn_.add(ctm_, n[2 * i], n[2 * i + 1]);
    }
  }

  DrawnForms* forms_;
  Operands operands_;
  std::string name_;  // the last name operand, without its slash
  Matrix ctm_;
  std::vector<Matrix> saved_;
  size_t unsaved_ = 0;
  Extent drawn_;
  bool has_declared_ = false;
  Rect declared_;
};

void scan_procedure(const std::vector<uint8_t>& procedure, ProcedureScan& scan) {
  const char* begin = reinterpret_cast<const char*>(procedure.data());
  const std::string_view text(begin, procedure.size());
  size_t pos = 0;
  for (;;) {
    skip_whitespace_and_comments(begin, begin + text.size(), pos);
    if (pos >= text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (is_pdf_delimiter(c)) {
      const size_t start = pos;
      pos = skip_other_value(text, pos);
      if (pos == std::string_view::npos) break;
      if (c == '/') scan.name(text.substr(start + 1, pos - start - 1));
      scan.operands().push(kNotANumber);
      continue;
    }
    const size_t start = pos;
    while (pos < text.size() && !is_token_delimiter(static_cast<unsigned char>(text[pos])) &&
           text[pos] != '\0') {
      ++pos;
    }
    if (pos == start) {
      ++pos;  // a NUL
      continue;
    }
    const std::string_view token = text.substr(start, pos - start);
    if (starts_number(c)) {
      const char* end = nullptr;
      const double v = kv_strtod_bounded(token.data(), token.data() + token.size(), &end);
      scan.operands().push(end == token.data() + token.size() ? v : kNotANumber);
      continue;
    }
    if (!scan.run(token)) break;
  }
}

bool DrawnForms::measure(const std::string& name, const Matrix& ctm, Extent& drawn) {
  const auto ref = refs_.find(name);
  if (ref == refs_.end() || depth_ >= kMaxType3GlyphFormDepth || bytes_left_ == 0) return false;
  const std::shared_ptr<const KorPdfObject> form = doc_.read_shared_obj(ref->second);
  if (!form->has_stream || find_name_after_key(form->dict, "/Subtype") != "Form") return false;
  const std::vector<uint8_t> content = font_stream_content(doc_, *form);
  if (content.size() > bytes_left_) {
    bytes_left_ = 0;  // no form is decoded again past the budget
    return false;
  }
  bytes_left_ -= content.size();
  Matrix m = kIdentity;
  std::string text;
  if (get_value_text_after_key(doc_, form->dict, "/Matrix", text)) {
    const std::vector<double> n = read_array_numbers(text, 6);
    if (n.size() == 6) m = Matrix{n[0], n[1], n[2], n[3], n[4], n[5]};
  }
  const Matrix to_glyph = concat(m, ctm);
  // The form's box clips what it draws: the ink lies in both.
  Extent clip;
  std::vector<double> bbox;
  if (get_value_text_after_key(doc_, form->dict, "/BBox", text)) {
    bbox = read_array_numbers(text, 4);
  }
  if (bbox.size() == 4) {
    for (const double x : {bbox[0], bbox[2]}) {
      for (const double y : {bbox[1], bbox[3]}) clip.add(to_glyph, x, y);
    }
  }
  std::string resources;
  const int id = KorPdfDocument::parse_ref_id_after_key(form->dict, "/Resources");
  if (id > 0) resources = doc_.read_shared_obj(id)->dict;
  if (resources.empty()) find_dict_after_key(form->dict, "/Resources", resources);
  DrawnForms nested(doc_, resources, bytes_left_, depth_ + 1);
  if (resources.empty()) nested.refs_ = refs_;  // a form without resources uses its drawer's
  ProcedureScan scan(&nested, to_glyph);
  scan_procedure(content, scan);
  const Extent& inner = scan.drawn();
  // A form that draws nothing measurable (text, a shading) may draw anywhere in its box.
  if (!inner.valid()) {
    if (!clip.valid()) return false;
    drawn.add(clip.bounds()[0], clip.bounds()[1]);
    drawn.add(clip.bounds()[2], clip.bounds()[3]);
    return true;
  }
  std::array<double, 4> b = inner.bounds();
  if (clip.valid()) {
    const std::array<double, 4>& c = clip.bounds();
    b = {std::max(b[0], c[0]), std::max(b[1], c[1]), std::min(b[2], c[2]), std::min(b[3], c[3])};
    if (b[0] > b[2] || b[1] > b[3]) return true;  // drawn wholly outside its box: no ink
  }
  drawn.add(b[0], b[1]);
  drawn.add(b[2], b[3]);
  return true;
}

}  // namespace

bool type3_glyph_box(const std::vector<uint8_t>& procedure, Rect& box) {
  ProcedureScan scan;
  scan_procedure(procedure, scan);
  return scan.box(box);
}

bool type3_glyph_ink(KorPdfDocument& doc, const std::string& font_dict,
                     const std::vector<uint8_t>& procedure, size_t& bytes_left, Rect& box) {
  std::string resources;
  const int id = KorPdfDocument::parse_ref_id_after_key(font_dict, "/Resources");
  if (id > 0) resources = doc.read_shared_obj(id)->dict;
  if (resources.empty()) find_dict_after_key(font_dict, "/Resources", resources);
  DrawnForms forms(doc, resources, bytes_left, 0);
  ProcedureScan scan(&forms);
  scan_procedure(procedure, scan);
  return scan.box(box);
}

std::map<std::string, int> type3_glyph_procedures(KorPdfDocument& doc,
                                                  const std::string& font_dict) {
  std::string procedures;
  const int ref = KorPdfDocument::parse_ref_id_after_key(font_dict, "/CharProcs");
  if (ref > 0) procedures = doc.read_shared_obj(ref)->dict;
  if (procedures.empty()) find_dict_after_key(font_dict, "/CharProcs", procedures);
  if (procedures.empty()) return {};
  return parse_resource_refs(procedures);
}

bool type3_glyphs_box(KorPdfDocument& doc, const std::string& font_dict, Rect& box) {
  Extent all;
  size_t count = 0;
  size_t bytes_left = kMaxType3GlyphProcedureBytes;
  for (const auto& [name, id] : type3_glyph_procedures(doc, font_dict)) {
    if (count++ == kMaxType3GlyphProcedures) break;
    const std::shared_ptr<const KorPdfObject> obj = doc.read_shared_obj(id);
    if (!obj->has_stream || obj->stream.empty()) continue;
    const std::vector<uint8_t> content = font_stream_content(doc, *obj);
    if (content.size() > bytes_left) break;
    bytes_left -= content.size();
    Rect glyph;
    if (type3_glyph_box(content, glyph)) all.add(glyph);
  }
  return all.get(box);
}

}  // namespace KorExtract
