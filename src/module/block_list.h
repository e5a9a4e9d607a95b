// The block list of get_blocks: one small dictionary per block with its box and whole text.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "extract/extracted_page.h"
#include "fonts/display_matrix.h"

namespace KorExtract {

// Blocks, and the lines inside each, in the tolerant order when sorting; "block_no" keeps
// the extraction index. Call with the interpreter lock held; nothing partial is returned.
pybind11::list build_blocks_list(const ExtractedPage& page, bool sort);

// The text of one block as the block list reports it: every line followed by "\n", hyphens
// kept, lines in the tolerant order when sorting.
std::string block_list_text(const KorBlock& block, const DisplayMatrix& m, bool sort);

}  // namespace KorExtract
