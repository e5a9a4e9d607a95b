// Direct writer of the page JSON. Members are written in the byte order of their keys, the
// order the JSON library's sorted objects give; a differential test holds the two outputs
// equal byte for byte.
#include "module/json_text.h"
#include "module/page_json.h"

#include "fonts/display_matrix.h"
#include "module/output_span.h"
#include "module/output_values.h"
#include "extract/utf8_text.h"

namespace KorExtract {

namespace {

// Writes x0, y0, x1, y1 in that order, as box_json pushes them.
void write_box(std::string& out, const Rect& box, const DisplayMatrix& m) {
  const Rect r = transform_rect(box, m);
  out.push_back('[');
  append_json_double(out, r.x0);
  out.push_back(',');
  append_json_double(out, r.y0);
  out.push_back(',');
  append_json_double(out, r.x1);
  out.push_back(',');
  append_json_double(out, r.y1);
  out.push_back(']');
}

void write_pair(std::string& out, const DisplayPoint& p) {
  out.push_back('[');
  append_json_double(out, p.x);
  out.push_back(',');
  append_json_double(out, p.y);
  out.push_back(']');
}

// Keys in byte order (bbox, bidi, c, flags, origin, u, wmode), matching the sorted object of
// char_json.
void write_char(std::string& out, const KorChar& c, int32_t flags, int32_t wmode,
                const DisplayMatrix& m) {
  out += "{\"bbox\":";
  write_box(out, quad_bbox(c.quad), m);
  out += ",\"bidi\":";
  append_json_int(out, c.bidi);
  out += ",\"c\":";
  // Throws type_error 316 on invalid UTF-8, as the strict dump does.
  append_json_string(out, codepoint_to_utf8(c.unicode));
  out += ",\"flags\":";
  append_json_int(out, flags);
  out += ",\"origin\":";
  write_pair(out, transform_point(c.origin[0], c.origin[1], m));
  out += ",\"u\":";
  append_json_int(out, c.unicode);
  out += ",\"wmode\":";
  append_json_int(out, wmode);
  out.push_back('}');
}

// "chars" sorts between "bbox" and "color", so it is written there, only when include_chars is
// set.
void write_span(std::string& out, const OutputSpan& span, bool include_chars,
                const DisplayMatrix& m) {
  const int32_t flags = span_flags(span);
  out += "{\"ascender\":";
  append_json_double(out, span.ascender);
  out += ",\"bbox\":";
  write_box(out, span.bbox, m);
  if (include_chars) {
    out += ",\"chars\":[";
    // A comma goes before every element but the first, so an empty span list leaves [].
    for (size_t i = 0; i < span.chars.size(); ++i) {
      if (i > 0) out.push_back(',');
      write_char(out, *span.chars[i], flags, span.wmode, m);
    }
    out.push_back(']');
  }
  out += ",\"color\":";
  // Unsigned, matching the uint64 stored by span_json.
  append_json_uint(out, span.color);
  out += ",\"descender\":";
  append_json_double(out, span.descender);
  out += ",\"flags\":";
  append_json_int(out, flags);
  out += ",\"font\":";
  // The whole string, as span_json stores it.
  append_json_string(out, span.font);
  out += ",\"origin\":";
  // front() is safe because build_line_spans never makes an empty span.
  const KorChar& first = *span.chars.front();
  write_pair(out, transform_point(first.origin[0], first.origin[1], m));
  out += ",\"size\":";
  append_json_double(out, span.size);
  out += ",\"text\":";
  append_json_string(out, span_text(span));
  out.push_back('}');
}

// Keys bbox, dir, spans, wmode, in byte order.
void write_line(std::string& out, const KorLine& line, bool include_chars,
                const DisplayMatrix& m) {
  out += "{\"bbox\":";
  write_box(out, line.bbox, m);
  out += ",\"dir\":";
  write_pair(out, transform_direction(line.dir[0], line.dir[1], m));
  out += ",\"spans\":[";
  bool first = true;
  for (const OutputSpan& span : build_line_spans(line)) {
    if (!first) out.push_back(',');
    first = false;
    write_span(out, span, include_chars, m);
  }
  // Closes the spans array and opens the last member.
  out += "],\"wmode\":";
  append_json_int(out, line.wmode);
  out.push_back('}');
}

}  // namespace

// Top-level keys in byte order: blocks, height, page_num, width. Example: a page with no blocks
// gives {"blocks":[],"height":...} followed by page_num and width.
void append_page_json(std::string& out, const ExtractedPage& page, int page_index,
                      bool include_chars, bool sort) {
  const DisplayMatrix m = page_display_matrix(page.geometry);
  const DisplaySize size = display_size(page.geometry, m);
  out += "{\"blocks\":[";
  bool first_block = true;
  for (const KorBlock* block : blocks_in_reading_order(page.page, m, sort)) {
    if (!first_block) out.push_back(',');
    first_block = false;
    out += "{\"bbox\":";
    write_box(out, block->bbox, m);
    out += ",\"lines\":[";
    // Lines are written in block order; only blocks may be sorted.
    for (size_t i = 0; i < block->lines.size(); ++i) {
      if (i > 0) out.push_back(',');
      write_line(out, block->lines[i], include_chars, m);
    }
    out += "],\"type\":";
    // 1 for any non-text block, else 0, as in the tree.
    append_json_int(out, block_type_value(*block));
    out.push_back('}');
  }
  out += "],\"height\":";
  append_json_double(out, size.height);
  out += ",\"page_num\":";
  append_json_int(out, page_index);
  out += ",\"width\":";
  append_json_double(out, size.width);
  out.push_back('}');
}

// Starts from an empty string; append_page_json only appends, so earlier text in out would stay in
// place.
std::string page_json_text(const ExtractedPage& page, int page_index, bool include_chars,
                           bool sort) {
  std::string out;
  append_page_json(out, page, page_index, include_chars, sort);
  return out;
}

}  // namespace KorExtract
