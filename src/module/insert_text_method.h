// Registers Document.insert_text_to_pages_json.
#pragma once

namespace pybind11 {
class module_;
}

// Needs the Document class registered first.
void init_insert_text_method(pybind11::module_& m);
