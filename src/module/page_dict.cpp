/*
 * Builds the get_dict and get_rawdict dictionaries directly through the Python C API. One build
 * call makes a Context holding the key objects, a SharedValues instance through which the floats,
 * strings and tuples are made, and the page's display matrix. build walks the blocks in output
 * order, line_dict turns each line into spans with build_line_spans, and span_dict adds
 * per-character records when raw is set. Every point, box and direction is transformed into
 * display space before it is stored, and each dict's key order follows the order of its set_item
 * calls.
 */
#include "module/page_dict.h"

#include <string_view>

#include "fonts/display_matrix.h"
#include "module/output_span.h"
#include "module/output_values.h"
#include "module/py_values.h"
#include "module/shared_values.h"
#include "extract/utf8_text.h"

namespace KorExtract {

namespace {

namespace py = pybind11;
using namespace py_values;

// Made once per call rather than once per record.
struct Keys {
  // Every record of one call reuses these same key objects.
  py::object page_num = key("page_num"), width = key("width"), height = key("height"),
             blocks = key("blocks"), type = key("type"), bbox = key("bbox"),
             lines = key("lines"), wmode = key("wmode"), dir = key("dir"), spans = key("spans"),
             text = key("text"), origin = key("origin"), font = key("font"), size = key("size"),
             ascender = key("ascender"), descender = key("descender"), color = key("color"),
             flags = key("flags"), chars = key("chars"), c = key("c"), u = key("u"),
             bidi = key("bidi");
};

// What one builder call shares among its records.
struct Context {
  const Keys k;
  SharedValues values;
  const DisplayMatrix m;
};

// flags and wmode arrive as objects that span_dict made once, so every character record of a span
// shares them; they are the span's values, not the character's.
py::object char_dict(Context& cx, const KorChar& ch, const py::object& flags,
                     const py::object& wmode) {
  const Keys& k = cx.k;
  const DisplayMatrix& m = cx.m;
  py::object d = checked(PyDict_New());
  set_item(d, k.c, str_value(codepoint_to_utf8(ch.unicode)));
  set_item(d, k.u, int_value(ch.unicode));
  set_item(d, k.origin, cx.values.pair_tuple(transform_point(ch.origin[0], ch.origin[1], m)));
  set_item(d, k.bbox, cx.values.box_tuple(transform_rect(quad_bbox(ch.quad), m)));
  set_item(d, k.bidi, int_value(ch.bidi));
  set_item(d, k.wmode, wmode);
  set_item(d, k.flags, flags);
  return d;
}

py::object span_dict(Context& cx, const OutputSpan& span, bool raw) {
  const Keys& k = cx.k;
  const DisplayMatrix& m = cx.m;
  py::object d = checked(PyDict_New());
  set_item(d, k.text, str_value(span_text(span)));
  set_item(d, k.bbox, cx.values.box_tuple(transform_rect(span.bbox, m)));
  // front() needs a non-empty span; build_line_spans adds a character to every span it starts.
  const KorChar& first = *span.chars.front();
  set_item(d, k.origin,
           cx.values.pair_tuple(transform_point(first.origin[0], first.origin[1], m)));
  // The name is read as a C string: it ends at a zero byte.
  set_item(d, k.font, cx.values.str_value(std::string_view(span.font.c_str())));
  set_item(d, k.size, cx.values.float_value(span.size));
  set_item(d, k.ascender, cx.values.float_value(span.ascender));
  set_item(d, k.descender, cx.values.float_value(span.descender));
  set_item(d, k.color, unsigned_value(span.color));
  // Made once here so that the span record and all its character records share it.
  const py::object flags = int_value(span_flags(span));
  set_item(d, k.flags, flags);
  if (raw) {
    // The span's wmode, which is the line's.
    const py::object wmode = int_value(span.wmode);
    py::object chars = checked(PyList_New(0));
    for (const KorChar* ch : span.chars) append(chars, char_dict(cx, *ch, flags, wmode));
    set_item(d, k.chars, chars);
  }
  return d;
}

py::object line_dict(Context& cx, const KorLine& line, bool raw) {
  const Keys& k = cx.k;
  const DisplayMatrix& m = cx.m;
  py::object d = checked(PyDict_New());
  set_item(d, k.bbox, cx.values.box_tuple(transform_rect(line.bbox, m)));
  set_item(d, k.wmode, int_value(line.wmode));
  set_item(d, k.dir, cx.values.pair_tuple(transform_direction(line.dir[0], line.dir[1], m)));
  py::object spans = checked(PyList_New(0));
  // The vector of spans is temporary, but its pointers lead into line, which belongs to the page
  // and outlives this loop.
  for (const OutputSpan& span : build_line_spans(line)) append(spans, span_dict(cx, span, raw));
  set_item(d, k.spans, spans);
  return d;
}

py::dict build(const ExtractedPage& page, int page_index, bool sort, bool raw) {
  // Held until build returns.
  const GarbageCollectionPause no_collection;
  // The keys, the value maker and the matrix are built once per page, not once per record.
  Context cx{Keys(), SharedValues(), page_display_matrix(page.geometry)};
  const Keys& k = cx.k;
  const DisplayMatrix& m = cx.m;
  const DisplaySize size = display_size(page.geometry, m);
  py::object d = checked(PyDict_New());
  set_item(d, k.page_num, int_value(page_index));
  set_item(d, k.width, cx.values.float_value(size.width));
  set_item(d, k.height, cx.values.float_value(size.height));
  py::object blocks = checked(PyList_New(0));
  for (const KorBlock* block : blocks_in_reading_order(page.page, m, sort)) {
    py::object b = checked(PyDict_New());
    set_item(b, k.type, int_value(block_type_value(*block)));
    set_item(b, k.bbox, cx.values.box_tuple(transform_rect(block->bbox, m)));
    py::object lines = checked(PyList_New(0));
    for (const KorLine& line : block->lines) append(lines, line_dict(cx, line, raw));
    set_item(b, k.lines, lines);
    append(blocks, b);
  }
  set_item(d, k.blocks, blocks);
  // The reference moves into the returned dict without an extra increment.
  return py::reinterpret_steal<py::dict>(d.release());
}

}  // namespace

// Spans without per-character records.
pybind11::dict build_page_dict(const ExtractedPage& page, int page_index, bool sort) {
  return build(page, page_index, sort, false);
}

// Each span also gets "chars", one dict per character.
pybind11::dict build_page_rawdict(const ExtractedPage& page, int page_index, bool sort) {
  return build(page, page_index, sort, true);
}

}  // namespace KorExtract
