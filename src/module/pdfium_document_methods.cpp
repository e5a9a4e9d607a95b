// Document.render_page and Document.get_drawings: thin bindings over the page-services layer.
// Neither releases the interpreter lock, which serialises every use of the layer here.
#include "module/pdfium_document_methods.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "module/py_kor_document.h"
#include "pdfium/page_preview.h"

namespace py = pybind11;
using py::literals::operator""_a;

namespace {

py::dict render_page(const PyKorDocument& self, int page_index, float scale,
                     const py::object& clip) {
  if (!(scale > 0)) throw std::runtime_error("scale must be > 0");
  std::array<float, 4> clip_values{};
  const bool clipped = !clip.is_none();
  if (clipped) clip_values = clip.cast<std::array<float, 4>>();
  korvane::PreviewImage image;
  std::string error;
  if (!korvane::RenderPdfPagePreview(self.path, self.data, page_index, scale,
                                     clipped ? clip_values.data() : nullptr, image, &error)) {
    throw std::runtime_error("render_page_to_bytes failed: " + error);
  }
  py::dict result;
  result["width"] = py::int_(image.width);
  result["height"] = py::int_(image.height);
  result["channels"] = py::int_(image.channels);
  result["stride"] = py::int_(image.stride);
  result["samples"] = py::bytes(reinterpret_cast<const char*>(image.samples.data()),
                                image.samples.size());
  return result;
}

}  // namespace

void init_pdfium_document_methods(py::module_& m) {
  auto document = py::reinterpret_borrow<py::class_<PyKorDocument>>(m.attr("Document"));
  document.def("render_page", &render_page, "page_index"_a = 0, "scale"_a = 1.0f,
               "clip"_a = py::none());
}
