// Registration of the Python class Document: argument conversion, defaults and docstrings.
// The bodies live in PyKorDocument; this file only binds them.
#include "module/document_class.h"

#include <pybind11/pybind11.h>

#include "module/py_kor_document.h"

namespace py = pybind11;

void init_document(py::module_& m) {
  py::class_<PyKorDocument>(m, "Document")
      // The bytes overload comes first: a bytes object must not be taken as a path.
      .def(py::init([](const py::bytes& pdf) {
        char* buffer = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(pdf.ptr(), &buffer, &size) != 0) {
          throw py::error_already_set();
        }
        return PyKorDocument::from_bytes(buffer, static_cast<size_t>(size));
      }))
      .def(py::init([](const std::string& path) { return PyKorDocument::from_path(path); }))
      .def("page_count", &PyKorDocument::page_count)
      .def("is_encrypted", &PyKorDocument::is_encrypted)
      .def("clear_page_cache", &PyKorDocument::clear_page_cache,
           "Clear document cache to release memory after processing a page.");
}
