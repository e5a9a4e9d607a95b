/*
 * Builds the page JSON as a nlohmann tree and dumps it. It walks the page as the dictionary
 * builder does: blocks in output order, then lines, then spans from build_line_spans, with
 * optional character records, all transformed into display space. The default json object type is
 * a std::map, so the dump lists keys in byte order whatever order they were inserted in. Numbers
 * are stored explicitly as double, int64 or uint64 so that each one is dumped by the library's
 * conversion for that type.
 */
#include "module/page_json.h"

#include "fonts/display_matrix.h"
#include "module/output_span.h"
#include "module/output_values.h"
#include "extract/utf8_text.h"

namespace KorExtract {

namespace {

using Json = nlohmann::json;

// Float coordinates are widened to double before storing, so the dump uses the double form of the
// float's value.
Json box_json(const Rect& box, const DisplayMatrix& m) {
  const Rect r = transform_rect(box, m);
  Json out = Json::array();
  out.push_back(static_cast<double>(r.x0));
  out.push_back(static_cast<double>(r.y0));
  out.push_back(static_cast<double>(r.x1));
  out.push_back(static_cast<double>(r.y1));
  return out;
}

Json pair_json(const DisplayPoint& p) {
  Json out = Json::array();
  out.push_back(static_cast<double>(p.x));
  out.push_back(static_cast<double>(p.y));
  return out;
}

// flags and wmode are the span's, shared by all its characters.
Json char_json(const KorChar& c, int32_t flags, int32_t wmode, const DisplayMatrix& m) {
  Json out = Json::object();
  out["bbox"] = box_json(quad_bbox(c.quad), m);
  out["bidi"] = static_cast<int64_t>(c.bidi);
  out["c"] = codepoint_to_utf8(c.unicode);
  out["flags"] = static_cast<int64_t>(flags);
  out["origin"] = pair_json(transform_point(c.origin[0], c.origin[1], m));
  out["u"] = static_cast<int64_t>(c.unicode);
  out["wmode"] = static_cast<int64_t>(wmode);
  return out;
}

Json span_json(const OutputSpan& span, bool include_chars, const DisplayMatrix& m) {
  const int32_t flags = span_flags(span);
  Json out = Json::object();
  out["ascender"] = static_cast<double>(span.ascender);
  out["bbox"] = box_json(span.bbox, m);
  if (include_chars) {
    Json chars = Json::array();
    for (const KorChar* c : span.chars) chars.push_back(char_json(*c, flags, span.wmode, m));
    out["chars"] = std::move(chars);
  }
  // Stored as an unsigned number, dumped without a sign.
  out["color"] = static_cast<uint64_t>(span.color);
  out["descender"] = static_cast<double>(span.descender);
  out["flags"] = static_cast<int64_t>(flags);
  // The whole string, bytes after a zero byte included; the dictionary cuts the name at the first
  // zero byte.
  out["font"] = span.font;
  // A span is never empty, so front() is safe to call here.
  const KorChar& first = *span.chars.front();
  out["origin"] = pair_json(transform_point(first.origin[0], first.origin[1], m));
  out["size"] = static_cast<double>(span.size);
  // Text that is not valid UTF-8 makes the strict dump throw.
  out["text"] = span_text(span);
  return out;
}

Json line_json(const KorLine& line, bool include_chars, const DisplayMatrix& m) {
  Json out = Json::object();
  out["bbox"] = box_json(line.bbox, m);
  out["dir"] = pair_json(transform_direction(line.dir[0], line.dir[1], m));
  Json spans = Json::array();
  for (const OutputSpan& span : build_line_spans(line)) {
    spans.push_back(span_json(span, include_chars, m));
  }
  out["spans"] = std::move(spans);
  out["wmode"] = static_cast<int64_t>(line.wmode);
  return out;
}

}  // namespace

// An empty page gives blocks as [] with the size and page number still present.
Json build_page_json(const ExtractedPage& page, int page_index, bool include_chars, bool sort) {
  const DisplayMatrix m = page_display_matrix(page.geometry);
  const DisplaySize size = display_size(page.geometry, m);
  Json out = Json::object();
  Json blocks = Json::array();
  for (const KorBlock* block : blocks_in_reading_order(page.page, m, sort)) {
    Json b = Json::object();
    b["bbox"] = box_json(block->bbox, m);
    Json lines = Json::array();
    for (const KorLine& line : block->lines) lines.push_back(line_json(line, include_chars, m));
    b["lines"] = std::move(lines);
    b["type"] = static_cast<int64_t>(block_type_value(*block));
    blocks.push_back(std::move(b));
  }
  out["blocks"] = std::move(blocks);
  out["height"] = static_cast<double>(size.height);
  out["page_num"] = static_cast<int64_t>(page_index);
  out["width"] = static_cast<double>(size.width);
  return out;
}

std::string dump_page_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

}  // namespace KorExtract
