// Registers the Document methods that work through the page-services layer: render_page and
// get_drawings.
#pragma once

namespace pybind11 {
class module_;
}

// Needs the Document class registered first.
void init_pdfium_document_methods(pybind11::module_& m);
