#include "insert_text/text_shaping.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <stdexcept>

#include <hb.h>

#include "extract/bidi_levels.h"
#include "extract/mupdf_context.h"
#include "insert_text/font_selection.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace Korvane {
namespace {

// Owns one HarfBuzz buffer.
class ShapingBuffer {
 public:
  ShapingBuffer() : buffer_(hb_buffer_create()) {
    if (!hb_buffer_allocation_successful(buffer_)) {
      hb_buffer_destroy(buffer_);
      throw std::bad_alloc();
    }
  }
  ~ShapingBuffer() { hb_buffer_destroy(buffer_); }
  ShapingBuffer(const ShapingBuffer&) = delete;
  ShapingBuffer& operator=(const ShapingBuffer&) = delete;
  hb_buffer_t* get() const { return buffer_; }

 private:
  hb_buffer_t* buffer_;
};

LogicalGlyph logical_glyph(const hb_glyph_info_t& info, const hb_glyph_position_t& pos,
                           float scale, int32_t level) {
  LogicalGlyph g;
  g.glyph_id = info.codepoint;
  g.x_advance = static_cast<float>(pos.x_advance) * scale;
  g.y_advance = static_cast<float>(pos.y_advance) * scale;
  g.x_offset = static_cast<float>(pos.x_offset) * scale;
  g.y_offset = static_cast<float>(pos.y_offset) * scale;
  g.level = level;
  g.cluster = info.cluster;
  return g;
}

void append_glyphs(hb_buffer_t* buffer, float scale, int32_t level,
                   std::vector<LogicalGlyph>& out) {
  unsigned int count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  out.reserve(out.size() + count);
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(logical_glyph(info[i], pos[i], scale, level));
  }
}

bool needs_bidi(const std::vector<uint32_t>& codepoints) {
  for (uint32_t c : codepoints) {
    if (c <= 0x7FFFFFFF && KorExtract::is_strong_rtl(static_cast<int32_t>(c))) return true;
  }
  return false;
}

// Greedy breaking over the glyphs in reading order; see shape_text_lines.
class LineBreaker {
 public:
  explicit LineBreaker(float max_width) : max_width_(max_width) {}

  void add(const LogicalGlyph& g, bool is_line_feed, bool is_space) {
    if (is_line_feed) {
      emit(width_);
      space_.reset();
      return;
    }
    if (is_space) {
      space_ = line_.size();
      width_before_space_ = width_;
    }
    if (width_ + g.x_advance > max_width_ && !line_.empty()) break_line();
    line_.push_back(g);
    width_ += g.x_advance;
  }

  std::vector<ShapedLine> finish() {
    if (!line_.empty()) emit(width_);
    return std::move(lines_);
  }

 private:
  void break_line() {
    if (!space_) {
      emit(width_);
    } else if (*space_ < line_.size()) {
      // The space stays at the end of this line; what follows it starts the next.
      std::vector<LogicalGlyph> carried(line_.begin() + static_cast<long>(*space_) + 1,
                                        line_.end());
      line_.resize(*space_ + 1);
      lines_.push_back(build_shaped_line(line_, width_before_space_ + line_.back().x_advance));
      line_ = std::move(carried);
      width_ = 0;
      for (const LogicalGlyph& c : line_) width_ += c.x_advance;
    } else {
      // The glyph that does not fit is the space itself: it opens the next line.
      emit(width_before_space_);
    }
    space_.reset();
    width_before_space_ = 0;
  }

  void emit(float width) {
    lines_.push_back(build_shaped_line(line_, width));
    line_.clear();
    width_ = 0;
    width_before_space_ = 0;
  }

  float max_width_;
  std::vector<LogicalGlyph> line_;
  float width_ = 0;
  std::optional<size_t> space_;
  float width_before_space_ = 0;
  std::vector<ShapedLine> lines_;
};

}  // namespace

void shape_bidi_fragment(const uint32_t* fragment, size_t fragment_len, int level,
                         int /*script*/, void* context) {
  auto* ctx = static_cast<BidiShapeContext*>(context);
  if (ctx->error) return;
  try {
    const std::vector<uint32_t>& text = *ctx->codepoints;
    if (fragment < text.data() || fragment > text.data() + text.size()) return;
    const size_t offset = static_cast<size_t>(fragment - text.data());
    const size_t length = std::min(fragment_len, text.size() - offset);
    ShapingBuffer buffer;
    // The whole text goes in, so that the letters around the fragment take part in shaping
    // (Arabic joining across fragment boundaries).
    hb_buffer_add_utf32(buffer.get(), text.data(), static_cast<int>(text.size()),
                        static_cast<unsigned int>(offset), static_cast<int>(length));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_buffer_set_direction(buffer.get(), (level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(ctx->font, buffer.get(), nullptr, 0);
    std::vector<LogicalGlyph> glyphs;
    append_glyphs(buffer.get(), ctx->scale, level, glyphs);
    // HarfBuzz gives a right-to-left run in visual order; lines are broken in reading order.
    if (level & 1) std::reverse(glyphs.begin(), glyphs.end());
    ctx->glyphs->insert(ctx->glyphs->end(), glyphs.begin(), glyphs.end());
  } catch (...) {
    ctx->error = std::current_exception();
  }
}

ShapedLine build_shaped_line(const std::vector<LogicalGlyph>& run, float width) {
  int32_t max_level = 0;
  for (const LogicalGlyph& g : run) max_level = std::max(max_level, g.level);
  if (max_level == 0) {
    // Left to right throughout: the run is already in visual order.
    ShapedLine line;
    line.glyphs.reserve(run.size());
    for (const LogicalGlyph& g : run) {
      line.glyphs.push_back({g.glyph_id, g.x_advance, g.y_advance, g.x_offset, g.y_offset});
    }
    line.width = width;
    return line;
  }
  std::vector<LogicalGlyph> glyphs = run;
  for (int32_t lvl = max_level; lvl >= 1; --lvl) {
    size_t i = 0;
    while (i < glyphs.size()) {
      if (glyphs[i].level < lvl) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < glyphs.size() && glyphs[end].level >= lvl) ++end;
      std::reverse(glyphs.begin() + static_cast<long>(i), glyphs.begin() + static_cast<long>(end));
      i = end;
    }
  }
  ShapedLine line;
  line.glyphs.reserve(glyphs.size());
  for (const LogicalGlyph& g : glyphs) {
    line.glyphs.push_back({g.glyph_id, g.x_advance, g.y_advance, g.x_offset, g.y_offset});
  }
  line.width = width;
  return line;
}

std::vector<ShapedLine> shape_text_lines(const std::string& text, hb_font_t* font, float size,
                                         float max_width) {
  if (text.empty()) return {};
  // HarfBuzz counts text lengths in int.
  if (text.size() > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long");
  const unsigned int upem = hb_face_get_upem(hb_font_get_face(font));
  const float divisor = upem == 0 ? 64000.0f : static_cast<float>(upem) * 64.0f;
  const float scale = size / divisor;
  const std::vector<uint32_t> codepoints = utf8_to_codepoints(text);
  const bool bidi = needs_bidi(codepoints);

  LineBreaker breaker(max_width);
  if (!bidi) {
    ShapingBuffer buffer;
    // Sized once: growing it glyph by glyph copies a long text's buffer again and again.
    hb_buffer_pre_allocate(buffer.get(), static_cast<unsigned int>(codepoints.size()));
    hb_buffer_add_utf8(buffer.get(), text.c_str(), -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    hb_shape(font, buffer.get(), nullptr, 0);
    // The glyphs go to the breaker straight from the buffer: a copy of them all would be
    // some 32 bytes a character more to write, read and hold for a long text.
    unsigned int count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    for (unsigned int i = 0; i < count; ++i) {
      const LogicalGlyph g = logical_glyph(info[i], pos[i], scale, 0);
      const uint32_t ch =  // outside the text: an ordinary character
          g.cluster < text.size() ? static_cast<unsigned char>(text[g.cluster]) : 0xFFFFFFFF;
      breaker.add(g, ch == 0x0A, ch == 0x20);
    }
    return breaker.finish();
  }
  std::vector<LogicalGlyph> glyphs;
  {
    BidiShapeContext context{&codepoints, &glyphs, font, scale, nullptr};
    // The thread's own MuPDF context: bidi analysis allocates through it.
    KorExtract::run_mupdf_guarded([&](fz_context* ctx) {
      fz_bidi_direction direction = FZ_BIDI_NEUTRAL;  // each paragraph's from its text
      fz_bidi_fragment_text(ctx, codepoints.data(), codepoints.size(), &direction,
                            shape_bidi_fragment, &context, 0);
    });
    if (context.error) std::rethrow_exception(context.error);
  }

  for (const LogicalGlyph& g : glyphs) {
    // outside the text: an ordinary character
    const uint32_t ch = g.cluster < codepoints.size() ? codepoints[g.cluster] : 0xFFFFFFFF;
    breaker.add(g, ch == 0x0A, ch == 0x20);
  }
  return breaker.finish();
}

}  // namespace Korvane
