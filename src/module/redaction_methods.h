// Registers the redaction methods of the Python class Document.
#pragma once

namespace pybind11 {
class module_;
}

// Call after init_document: the methods are added to the registered class.
void init_redaction_methods(pybind11::module_& m);
