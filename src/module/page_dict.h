// The page dictionary of get_dict and the raw dictionary (with characters) of get_rawdict.
#pragma once

#include <pybind11/pybind11.h>

#include "extract/extracted_page.h"

namespace KorExtract {

// Page, blocks, lines and spans in display space, keys in output order. Call with the
// interpreter lock held; a failed creation raises its Python error and nothing partial
// is returned.
pybind11::dict build_page_dict(const ExtractedPage& page, int page_index, bool sort);

// As build_page_dict, with one record per character in every span.
pybind11::dict build_page_rawdict(const ExtractedPage& page, int page_index, bool sort);

}  // namespace KorExtract
