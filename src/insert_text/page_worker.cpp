#include "insert_text/page_worker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "extract/extract_limits.h"
#include "pdf/content_stream_end.h"
#include "fonts/display_matrix.h"
#include "insert_text/embedded_font.h"
#include "insert_text/font_discovery.h"
#include "insert_text/page_font_resources.h"
#include "insert_text/text_shaping.h"
#include "pdf/page_content_streams.h"

namespace Korvane {
namespace {

// Width a single-line box is shaped to: no wrapping.
constexpr float kUnlimitedWidth = 1000000000.0f;
// Shear of a synthetic italic and the stroke width of a synthetic bold, per unit of size.
constexpr float kSyntheticItalicShear = 0.2125f;
constexpr float kSyntheticBoldStroke = 0.03f;
constexpr float kBaselineFromTop = 0.8f;  // of the size, below the box's top edge
constexpr float kLineAdvance = 1.2f;      // of the size, from one baseline to the next
// "1 0 0.0000 1 72.000 710.400 Tm\n<0041> Tj\n" with room for longer numbers.
constexpr size_t kBytesPerGlyph = 56;
// A page's content goes to the compressor in pieces of about this size, so that a long text's
// content (some 45 bytes a glyph) is never held whole: holding the 45 MB of 1 MB of text made
// that box cost 12.5 times a box of 100 KB, in pieces 8.9 (one busy machine, same run).
constexpr size_t kContentPiece = size_t(1) << 20;

// Takes the content written so far and leaves it empty; null keeps the content whole.
using ContentFlush = std::function<void(std::string&)>;

// value with the given digits after the point, whatever the process locale. A value that is
// not finite has no PDF form: the box is refused instead (the callers name it).
void append_fixed(std::string& out, float value, int digits) {
  if (!std::isfinite(value)) throw std::invalid_argument("a number of its text is not finite");
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  out.append(text, result.ptr);
}

void append_rgb(std::string& out, const int32_t color[3], const char* op) {
  for (int i = 0; i < 3; ++i) {
    append_fixed(out, static_cast<float>(color[i]) / 255.0f, 3);
    out += ' ';
  }
  out += op;
  out += '\n';
}

std::mutex& shaping_mutex() { return insertion_font_state().shaping_mutex; }

std::runtime_error page_failure(int page, const std::string& reason) {
  return std::runtime_error("page " + std::to_string(page) + ": " + reason);
}

void append_task(std::string& content, const KorInsertTextTask& task, const FontSlot& slot,
                 const std::string& resource_name, const std::array<float, 6>& m,
                 const ContentFlush* flush) {
  const float x0 = task.rect[0], y0 = task.rect[1], x1 = task.rect[2], y1 = task.rect[3];
  const float w = x1 - x0, h = y1 - y0;
  if (!(w > 0) || !(h > 0)) return;
  hb_font_t* font = slot.shaping_font;
  if (font == nullptr) return;
  float size = task.size;
  std::string text = task.text;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());

  const float shear = task.italic && !slot.is_italic ? kSyntheticItalicShear : 0.0f;
  const bool synthetic_bold = task.bold && !slot.is_bold;
  const bool rtl = has_strong_rtl(text);
  bool started = false;  // the box's text object is open
  float y = 0;
  // Each line is written as the shaper hands it on, so that a long box never holds the glyphs
  // of all its lines.
  const LineSink write_line = [&](const ShapedLine& line) {
    if (!started) {
      // Room for the glyphs at once (a long box's content goes to flush in pieces): growing
      // the text step by step copied it again at each step.
      const size_t glyph_bytes = text.size() * kBytesPerGlyph;
      const size_t needed = content.size() + 256 + resource_name.size() +
                            (flush != nullptr ? std::min(glyph_bytes, kContentPiece) : glyph_bytes);
      if (needed > content.capacity()) content.reserve(std::max(needed, 2 * content.capacity()));
      y = std::min(y0 + kBaselineFromTop * size, y1);
      content += "BT\n";
      content += resource_name;
      content += ' ';
      append_fixed(content, size, 3);
      content += " Tf\n";
      append_rgb(content, task.color, "rg");
      if (synthetic_bold) {
        content += "2 Tr\n";
        append_rgb(content, task.color, "RG");
        append_fixed(content, size * kSyntheticBoldStroke, 4);
        content += " w\n";
      }
      started = true;
    }
    float x = x0;
    if (rtl && w > line.width) x = x1 - line.width;
    for (const ShapedGlyph& g : line.glyphs) {
      const float gx = x + g.x_offset;
      const float gy = y - g.y_offset;  // shaping offsets point up, top-down y grows down
      const float ux = m[0] * gx + m[2] * gy + m[4];
      const float uy = m[1] * gx + m[3] * gy + m[5];
      content += "1 0 ";
      append_fixed(content, shear, 4);
      content += " 1 ";
      append_fixed(content, ux, 3);
      content += ' ';
      append_fixed(content, uy, 3);
      content += " Tm\n";
      content += create_hex_string_single(g.glyph_id);
      content += " Tj\n";
      x += g.x_advance;
      if (flush != nullptr && content.size() >= kContentPiece) (*flush)(content);
    }
    y += kLineAdvance * size;
  };

  if (task.multiline) {
    shape_text_lines(text, font, size, w, write_line, &shaping_mutex());
  } else {
    // Shrunk so that the forced lines, laid end to end, would fit the width: all the lines
    // are measured before any is written.
    std::vector<ShapedLine> lines;
    const LineSink keep = [&lines](const ShapedLine& line) { lines.push_back(line); };
    shape_text_lines(text, font, size, kUnlimitedWidth, keep, &shaping_mutex());
    float total = 0;
    for (const ShapedLine& line : lines) total += line.width;
    if (total > w && total > 0) {
      size = size * w / total;
      lines.clear();
      shape_text_lines(text, font, size, kUnlimitedWidth, keep, &shaping_mutex());
    }
    for (const ShapedLine& line : lines) write_line(line);
  }
  if (!started) return;
  if (synthetic_bold) content += "0 Tr\n";
  content += "ET\n";
}

// page_content_text, handing the content to flush piece by piece when flush is given.
void write_page_content(const std::vector<KorInsertTextTask>& tasks,
                        const std::vector<FontSlot*>& slots, const std::vector<std::string>& names,
                        const std::array<float, 6>& matrix, std::string& content,
                        const ContentFlush* flush) {
  content += "q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\n";
  for (size_t i = 0; i < tasks.size(); ++i) {
    const FontSlot* slot = i < slots.size() ? slots[i] : nullptr;
    if (slot == nullptr || i >= names.size()) continue;
    try {
      append_task(content, tasks[i], *slot, names[i], matrix, flush);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument("box " + std::to_string(i) + ": " + e.what());
    }
  }
  content += "Q\n";
}

std::optional<PageOutput> process_page(InsertionContext& context, int page,
                                       const std::vector<KorInsertTextTask>& tasks) {
  KorExtract::KorPdfObject page_object;
  KorExtract::PageGeometry geometry;
  {
    std::lock_guard<std::mutex> lock(context.document_mutex);
    KorExtract::KorPdfDocument& document = *context.document;
    // The driver checked every page index; a page list that disagrees is left alone.
    if (page < 0 || static_cast<size_t>(page) >= document.page_ids.size()) return std::nullopt;
    page_object = document.read_obj(document.page_ids[static_cast<size_t>(page)]);
    geometry = document.get_page_geometry(page);
  }
  const std::array<float, 6> matrix = top_down_to_user_matrix(geometry);
  // The page's content as extraction reads it. Content that does not decode, or was cut at a
  // bound, would give a wrong count of its saved states and the new text a wrong place.
  bool decoded = true;
  const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(
      KorExtract::page_content_checked(*context.document, page, decoded));
  if (!decoded) throw page_failure(page, "its content does not decode");
  if (balance.unmatched_restores > KorExtract::limits::kMaxUnmatchedRestores) {
    throw page_failure(page, "its content restores " +
                                 std::to_string(balance.unmatched_restores) +
                                 " graphics states it never saved");
  }
  std::string page_dict = page_object.dict;
  std::vector<std::string> font_names;  // what each of context.fonts is called on the page
  try {
    font_names = add_fonts_to_page_resources(*context.document, context.document_mutex,
                                             context.result_mutex, context.replaced_objects,
                                             context.fonts, page_object, page_dict,
                                             &context.resource_walks);
  } catch (const std::runtime_error& e) {
    throw page_failure(page, e.what());
  }

  static const std::vector<FontSlot*> kNoSlots;
  const auto found = context.page_font_slots.find(page);
  const std::vector<FontSlot*>& slots =
      found != context.page_font_slots.end() ? found->second : kNoSlots;
  std::vector<std::string> names(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const auto font = std::find(context.font_slots.begin(), context.font_slots.end(), slots[i]);
    if (font != context.font_slots.end()) {
      names[i] = font_names.at(static_cast<size_t>(font - context.font_slots.begin()));
    }
  }
  // The page draws its content after 1 + unmatched_restores q, then Q, then this: the states
  // the content leaves open are restored first, so that the new text is drawn in the page's
  // own coordinates.
  StreamCompressor compressor;
  std::string restore;
  restore.reserve(2 * balance.left_open);
  for (size_t i = 0; i < balance.left_open; ++i) restore += "Q\n";
  compressor.add(restore.data(), restore.size());
  const ContentFlush flush = [&compressor](std::string& piece) {
    compressor.add(piece.data(), piece.size());
    piece.clear();
  };
  std::string content;
  try {
    write_page_content(tasks, slots, names, matrix, content, &flush);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument("page " + std::to_string(page) + ", " + e.what());
  }
  compressor.add(content.data(), content.size());
  PageOutput output{{page_object.num, page_object.gen, std::move(page_dict)},
                    compressor.finish(),
                    balance.unmatched_restores};
  const int done = context.pages_done.fetch_add(1) + 1;
  if (context.progress) context.progress(done, context.page_count);
  return output;
}

}  // namespace

std::array<float, 6> top_down_to_user_matrix(const KorExtract::PageGeometry& geometry) {
  // The inverse of the display matrix every page output goes through, so that a box lands
  // where page_rect, get_dict and the renderer place it: on the visible box (the crop box cut
  // to the media box), whatever the crop box holds beyond it.
  const KorExtract::DisplayMatrix m = KorExtract::page_display_matrix(geometry);
  const float det = m.a * m.d - m.b * m.c;
  if (det == 0) return {1, 0, 0, 1, 0, 0};
  return {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
          (m.b * m.e - m.a * m.f) / det};
}

std::string page_content_text(const std::vector<KorInsertTextTask>& tasks,
                              const std::vector<FontSlot*>& slots,
                              const std::vector<std::string>& names,
                              const std::array<float, 6>& matrix) {
  std::string content;
  write_page_content(tasks, slots, names, matrix, content, nullptr);
  return content;
}

std::optional<PageOutput> insert_text_page(InsertionContext& context, size_t job) {
  const auto& [page, tasks] = context.jobs.at(job);
  return process_page(context, page, tasks);
}

}  // namespace Korvane
