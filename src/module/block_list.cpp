/*
 * Builds the list that get_blocks returns: one dict per block with its display-space box, its
 * text, its extraction index and its type. build_blocks_list pairs each block with its index
 * before any sort, so block_no names the extraction position even after reordering.
 * block_list_text puts the lines of each block in the same tolerant order.
 */
#include "module/block_list.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "module/block_order.h"
#include "module/output_values.h"
#include "module/py_values.h"
#include "extract/utf8_text.h"

namespace KorExtract {

namespace py = pybind11;
using namespace py_values;

std::string block_list_text(const KorBlock& block, const DisplayMatrix& m, bool sort) {
  std::vector<const KorLine*> lines = references_to(block.lines);
  if (sort) sort_tolerant_order(lines, m);
  std::string text;
  // Spans cut a line into runs without reordering it, so its characters are read directly.
  for (const KorLine* line : lines) {
    for (const KorChar& c : line->chars) append_codepoint_utf8(text, c.unicode);
    text.push_back('\n');
  }
  return text;
}

pybind11::list build_blocks_list(const ExtractedPage& page, bool sort) {
  const DisplayMatrix m = page_display_matrix(page.geometry);
  // Each pair keeps the block's extraction index, which the sort cannot change and block_no
  // reports.
  std::vector<std::pair<const KorBlock*, size_t>> blocks;
  blocks.reserve(page.page.blocks.size());
  for (size_t i = 0; i < page.page.blocks.size(); ++i) blocks.emplace_back(&page.page.blocks[i], i);
  if (sort) {
    std::stable_sort(blocks.begin(), blocks.end(), [&m](const auto& a, const auto& b) {
      return tolerant_block_order_less(a.first->bbox, b.first->bbox, m);
    });
  }

  const py::object bbox = key("bbox"), text = key("text"), block_no = key("block_no"),
                   type = key("type");
  py::object list = checked(PyList_New(0));
  for (const auto& [block, index] : blocks) {
    py::object d = checked(PyDict_New());
    set_item(d, bbox, box_tuple(transform_rect(block->bbox, m)));
    set_item(d, text, str_value(block_list_text(*block, m, sort)));
    set_item(d, block_no, int_value(static_cast<int64_t>(index)));
    set_item(d, type, int_value(block_type_value(*block)));
    append(list, d);
  }
  // Hands the list's reference to the returned list without adding one.
  return py::reinterpret_steal<py::list>(list.release());
}

}  // namespace KorExtract
