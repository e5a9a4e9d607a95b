#include "insert_text/text_shaping.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include <hb.h>

#include "extract/bidi_levels.h"
#include "fonts/mupdf_context.h"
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

// The run in visual order into line, reusing its storage; scratch holds a reordered copy.
void fill_shaped_line(const LogicalGlyph* run, size_t count, float width, ShapedLine& line,
                      std::vector<LogicalGlyph>& scratch) {
  line.glyphs.clear();
  line.width = width;
  int32_t max_level = 0;
  for (size_t i = 0; i < count; ++i) max_level = std::max(max_level, run[i].level);
  const LogicalGlyph* visual = run;  // left to right throughout: already in visual order
  if (max_level > 0) {
    scratch.assign(run, run + count);
    std::vector<LogicalGlyph>& glyphs = scratch;
    for (int32_t lvl = max_level; lvl >= 1; --lvl) {
      size_t i = 0;
      while (i < glyphs.size()) {
        if (glyphs[i].level < lvl) {
          ++i;
          continue;
        }
        size_t end = i;
        while (end < glyphs.size() && glyphs[end].level >= lvl) ++end;
        std::reverse(glyphs.begin() + static_cast<long>(i),
                     glyphs.begin() + static_cast<long>(end));
        i = end;
      }
    }
    visual = glyphs.data();
  }
  line.glyphs.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const LogicalGlyph& g = visual[i];
    line.glyphs.push_back({g.glyph_id, g.x_advance, g.y_advance, g.x_offset, g.y_offset});
  }
}

// Greedy breaking over the glyphs in reading order; see shape_text_lines. Each line goes to
// the sink as soon as it is complete.
class LineBreaker {
 public:
  LineBreaker(float max_width, const LineSink& sink) : max_width_(max_width), sink_(sink) {}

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

  void finish() {
    if (!line_.empty()) emit(width_);
  }

 private:
  void break_line() {
    if (!space_) {
      emit(width_);
    } else if (*space_ < line_.size()) {
      // The space stays at the end of this line; what follows it starts the next.
      const size_t kept = *space_ + 1;
      send(kept, width_before_space_ + line_[*space_].x_advance);
      line_.erase(line_.begin(), line_.begin() + static_cast<long>(kept));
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
    send(line_.size(), width);
    line_.clear();
    width_ = 0;
    width_before_space_ = 0;
  }

  // The first count glyphs of the line as one line; the storage is kept for the next.
  void send(size_t count, float width) {
    fill_shaped_line(line_.data(), count, width, shaped_, reordered_);
    sink_(shaped_);
  }

  float max_width_;
  const LineSink& sink_;
  std::vector<LogicalGlyph> line_;
  float width_ = 0;
  std::optional<size_t> space_;
  float width_before_space_ = 0;
  ShapedLine shaped_;
  std::vector<LogicalGlyph> reordered_;
};

// Holds the font's mutex, when there is one, while HarfBuzz uses the font.
std::unique_lock<std::mutex> font_lock(std::mutex* font_mutex) {
  return font_mutex != nullptr ? std::unique_lock<std::mutex>(*font_mutex)
                               : std::unique_lock<std::mutex>();
}

// Where the piece of at most about span bytes from start ends: the end of the text, or the
// first byte from start + span that is no UTF-8 continuation byte. Such a byte starts a
// character wherever HarfBuzz's decoding begins, since it takes a continuation byte only as
// part of a valid sequence.
size_t piece_end(const std::string& text, size_t start, size_t span, size_t length) {
  if (span >= length - start) return length;
  size_t at = start + span;
  while (at < length && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// The script that HarfBuzz guesses for the first length bytes shaped whole: that of their
// first character with a script of its own (HB_SCRIPT_INVALID when none has one).
hb_script_t whole_text_script(const std::string& text, size_t length, hb_buffer_t* buffer,
                              size_t piece) {
  for (size_t start = 0; start < length;) {
    const size_t end = piece_end(text, start, piece, length);
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(length),
                       static_cast<unsigned int>(start), static_cast<int>(end - start));
    hb_buffer_guess_segment_properties(buffer);
    const hb_script_t script = hb_buffer_get_script(buffer);
    if (script != HB_SCRIPT_INVALID) return script;
    start = end;
  }
  return HB_SCRIPT_INVALID;
}

// Shapes the first length bytes of text piece by piece into the breaker. A piece is cut at the
// start of a cluster that HarfBuzz marks safe to break (shaping the two sides apart gives the
// glyphs of shaping them together) and that lies at least a margin before the piece's end, so
// that the text after the piece has no part in the glyphs before the cut; the next piece
// starts there. A piece with no such cluster is shaped again twice as long.
void shape_left_to_right(const std::string& text, size_t length, hb_font_t* font, float scale,
                         LineBreaker& breaker, std::mutex* font_mutex, size_t piece) {
  constexpr size_t kMaxMargin = 1024;
  piece = std::max<size_t>(piece, 2);
  ShapingBuffer buffer;
  // What HarfBuzz would guess for the whole text is set on every piece, which alone might guess
  // another script.
  const hb_script_t script = whole_text_script(text, length, buffer.get(), piece);
  const hb_language_t language = hb_language_get_default();
  // Sized once for a piece: growing it glyph by glyph copies it again and again.
  hb_buffer_pre_allocate(buffer.get(), static_cast<unsigned int>(std::min(length, piece)));
  size_t span = piece;
  for (size_t start = 0; start < length;) {
    const size_t end = piece_end(text, start, span, length);
    hb_buffer_clear_contents(buffer.get());
    hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(length),
                       static_cast<unsigned int>(start), static_cast<int>(end - start));
    hb_buffer_set_script(buffer.get(), script);
    hb_buffer_set_language(buffer.get(), language);
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    {
      const std::unique_lock<std::mutex> lock = font_lock(font_mutex);
      hb_shape(font, buffer.get(), nullptr, 0);
    }
    unsigned int count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    unsigned int taken = count;
    size_t next = end;
    if (end < length) {
      const size_t margin = std::min(kMaxMargin, span / 2);
      taken = 0;
      for (unsigned int i = count; i-- > 1;) {
        if (info[i].cluster + margin > end || info[i].cluster == info[i - 1].cluster) continue;
        if (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) continue;
        taken = i;
        break;
      }
      if (taken == 0) {
        span *= 2;
        continue;
      }
      next = info[taken].cluster;
    }
    for (unsigned int i = 0; i < taken; ++i) {
      const LogicalGlyph g = logical_glyph(info[i], pos[i], scale, 0);
      const uint32_t ch =  // outside the text: an ordinary character
          g.cluster < text.size() ? static_cast<unsigned char>(text[g.cluster]) : 0xFFFFFFFF;
      breaker.add(g, ch == 0x0A, ch == 0x20);
    }
    start = next;
    span = piece;
  }
}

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
  ShapedLine line;
  std::vector<LogicalGlyph> scratch;
  fill_shaped_line(run.data(), run.size(), width, line, scratch);
  return line;
}

bool has_strong_rtl(const std::string& text) {
  uint32_t c = 0;
  for (size_t i = 0; i < text.size() && (i = decode_utf8_at(text, i, c)) != std::string::npos;) {
    if (c <= 0x7FFFFFFF && KorExtract::is_strong_rtl(static_cast<int32_t>(c))) return true;
  }
  return false;
}

void shape_text_lines(const std::string& text, hb_font_t* font, float size, float max_width,
                      const LineSink& sink, std::mutex* font_mutex, size_t piece) {
  if (text.empty()) return;
  // HarfBuzz counts text lengths in int.
  if (text.size() > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long");
  unsigned int upem = 0;
  {
    const std::unique_lock<std::mutex> lock = font_lock(font_mutex);
    upem = hb_face_get_upem(hb_font_get_face(font));
  }
  const float divisor = upem == 0 ? 64000.0f : static_cast<float>(upem) * 64.0f;
  const float scale = size / divisor;

  LineBreaker breaker(max_width, sink);
  if (!has_strong_rtl(text)) {
    // HarfBuzz reads the text up to its first NUL byte.
    shape_left_to_right(text, std::min(text.size(), std::strlen(text.c_str())), font, scale,
                        breaker, font_mutex, piece);
    breaker.finish();
    return;
  }
  const std::vector<uint32_t> codepoints = utf8_to_codepoints(text);
  std::vector<LogicalGlyph> glyphs;
  {
    BidiShapeContext context{&codepoints, &glyphs, font, scale, nullptr};
    const std::unique_lock<std::mutex> lock = font_lock(font_mutex);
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
  breaker.finish();
}

std::vector<ShapedLine> shape_text_lines(const std::string& text, hb_font_t* font, float size,
                                         float max_width) {
  std::vector<ShapedLine> lines;
  shape_text_lines(text, font, size, max_width,
                   [&lines](const ShapedLine& line) { lines.push_back(line); });
  return lines;
}

}  // namespace Korvane
