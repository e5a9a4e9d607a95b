// Document.render_page and Document.get_drawings: thin bindings over the page-services layer.
// Neither releases the interpreter lock, which serialises every use of the layer here.
#include "module/pdfium_document_methods.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>
#include <stdexcept>
#include <string>

#include "module/document_self.h"
#include "module/py_kor_document.h"
#include "pdfium/document_pages.h"
#include "pdfium/drawings.h"
#include "pdfium/fpdf.h"
#include "pdfium/page_preview.h"
#include "pdfium/pdfium_init.h"

namespace py = pybind11;
using py::literals::operator""_a;

namespace {

// The clip as four floats, by pybind11's standard conversion. Its standard error names neither
// the object's type nor the wanted one unless pybind11 is built for detailed messages; the
// detailed text is given here.
std::array<float, 4> clip_values_of(const py::object& clip) {
  try {
    return clip.cast<std::array<float, 4>>();
  } catch (const py::cast_error&) {
    throw py::cast_error("Unable to cast Python instance of type " +
                         static_cast<std::string>(py::str(py::type::handle_of(clip))) +
                         " to C++ type '" + py::type_id<std::array<float, 4>>() + "'");
  }
}

py::dict render_page(DocumentSelf self, int page_index, float scale,
                     const py::object& clip) {
  if (!(scale > 0)) throw std::runtime_error("scale must be > 0");
  std::array<float, 4> clip_values{};
  const bool clipped = !clip.is_none();
  if (clipped) clip_values = clip_values_of(clip);
  korvane::PreviewImage image;
  std::string error;
  // The pixels go straight into the bytes object of the result.
  py::object samples;
  auto into_bytes = [](void* context, size_t size) -> uint8_t* {
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) return nullptr;
    *static_cast<py::object*>(context) = py::reinterpret_steal<py::object>(bytes);
    return reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(bytes));
  };
  if (!korvane::RenderDocumentPageInto(self->doc, page_index, scale,
                                       clipped ? clip_values.data() : nullptr, into_bytes,
                                       &samples, image, &error)) {
    if (PyErr_Occurred()) throw py::error_already_set();
    throw std::runtime_error("render_page_to_bytes failed: " + error);
  }
  py::dict result;
  result["width"] = py::int_(image.width);
  result["height"] = py::int_(image.height);
  result["channels"] = py::int_(image.channels);
  result["stride"] = py::int_(image.stride);
  result["samples"] = samples;
  return result;
}

py::dict color_dict(const std::vector<float>& components, float alpha) {
  py::list values;
  for (float value : components) values.append(py::float_(value));
  py::dict color;
  color["components"] = values;
  color["alpha"] = py::float_(alpha);
  return color;
}

// A library not started, a document it cannot open, or an index outside the document's pages
// gives []. A page of the document that the layer cannot read as a page raises saying why; a
// page whose collection was cut short, or whose drawings exceed the bounds of one call, raises
// (MemoryError, or RuntimeError naming the bound) before any Python object is built.
py::list get_drawings(DocumentSelf self, int page_index) {
  py::list drawings;
  if (!korvane::pdfium_drawings_start()) return drawings;
  const korvane::LayerDocument doc = korvane::OpenCoreDocument(self->doc);
  // Memory exhaustion is no document that cannot be opened.
  if (!doc && FPDF_GetLastError() == FPDF_ERR_MEMORY) throw std::bad_alloc();
  if (!doc) return drawings;
  if (page_index < 0 || page_index >= self->page_count()) return drawings;
  const korvane::LayerPage page = korvane::LoadCorePage(doc.get(), *self->doc, page_index);
  if (!page && FPDF_GetLastError() == FPDF_ERR_MEMORY) throw std::bad_alloc();
  if (!page) {
    throw std::runtime_error(std::string("get_drawings failed: ") + KvFpdf_GetLastErrorText());
  }
  KvFpdfPage_CollectPathsOnly(page.get());
  for (const Korvane::KvDrawingItem& item : Korvane::GetDrawingsFromPdfium(page.get())) {
    py::dict entry;
    entry["type"] = py::str(item.type);
    entry["scissor_clip"] =
        py::make_tuple(py::float_(item.bounds[0]), py::float_(item.bounds[1]),
                       py::float_(item.bounds[2]), py::float_(item.bounds[3]));
    if (!item.fill_components.empty()) {
      entry["fill_color"] = color_dict(item.fill_components, item.fill_alpha);
    }
    if (!item.stroke_components.empty()) {
      entry["stroke_color"] = color_dict(item.stroke_components, item.stroke_alpha);
    }
    drawings.append(entry);
  }
  return drawings;
}

}  // namespace

void init_pdfium_document_methods(py::module_& m) {
  auto document = py::reinterpret_borrow<py::class_<PyKorDocument>>(m.attr("Document"));
  document.def("get_drawings", &get_drawings, "page_index"_a = 0,
               "Returns a list with one dict per fill and per stroke of each path the page "
               "draws itself (not those inside forms): type, scissor_clip (the path's display "
               "box), fill_color or stroke_color (components, alpha); [] for a page outside the "
               "document.\nRaises RuntimeError naming a bound the page passes, or "
               "\"get_drawings failed: ...\" for a page read as no page; MemoryError.");
  document.def("render_page", &render_page, "page_index"_a = 0, "scale"_a = 1.0f,
               "clip"_a = py::none(),
               "Returns the page, or the window of clip (a display rectangle x0, y0, x1, y1), "
               "drawn at scale: a dict of width, height, channels (4), stride and samples (RGBA "
               "bytes, opaque on white).\nRaises RuntimeError \"scale must be > 0\", or "
               "\"render_page_to_bytes failed: \" and the reason (page_index out of range, a "
               "bitmap over 1 GiB, a bound of one render, a page that cannot be drawn); "
               "MemoryError.");
}
