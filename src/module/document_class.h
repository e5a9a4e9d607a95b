// Registers the Python class Document on the module.
#pragma once

namespace pybind11 {
class module_;
}

void init_document(pybind11::module_& m);
