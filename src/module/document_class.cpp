// Registration of the Python class Document: argument conversion, defaults and docstrings.
// The bodies live in PyKorDocument; this file only binds them.
#include "module/document_class.h"

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "module/block_list.h"
#include "module/joined_str.h"
#include "module/page_dict.h"
#include "module/page_json.h"
#include "module/page_text.h"
#include "module/py_kor_document.h"
#include "module/py_values.h"

namespace py = pybind11;
using py::literals::operator""_a;

namespace {

// The page, extracted without the interpreter lock; the builders then read it with the lock.
ExtractedPage extract_unlocked(const PyKorDocument& self, int page_index) {
  ExtractedPage page;
  {
    py::gil_scoped_release unlocked;
    page = self.extract(page_index);
  }
  return page;
}

// Work that makes no Python object, run without the lock; the lock is back before the text
// becomes a str (strict UTF-8) and before any exception reaches pybind11.
template <typename Work>
py::object text_unlocked(Work&& work) {
  std::string text;
  {
    py::gil_scoped_release unlocked;
    text = work();
  }
  return KorExtract::py_values::str_value(text);
}

// The pages' pieces made without the lock, then joined into one str with it.
template <typename Work>
py::object joined_unlocked(Work&& work, const char* separator, const char* prefix = "",
                           const char* suffix = "") {
  std::vector<KorExtract::Utf8Piece> pieces;
  {
    py::gil_scoped_release unlocked;
    pieces = work();
  }
  return KorExtract::joined_str(std::move(pieces), separator, prefix, suffix);
}

py::dict font_basenames(const PyKorDocument& self, int page_index) {
  py::dict names;
  for (const auto& [resource, base_name] : self.page_font_basenames(page_index)) {
    KorExtract::py_values::set_item(names, KorExtract::py_values::str_value(resource),
                                    KorExtract::py_values::str_value(base_name));
  }
  return names;
}

}  // namespace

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
           "Clear document cache to release memory after processing a page.")
      .def(
          "page_rect",
          [](const PyKorDocument& self, int page_index) {
            py::list rect;
            for (float value : self.page_rect(page_index)) {
              KorExtract::py_values::append(rect, KorExtract::py_values::float_value(value));
            }
            return rect;
          },
          "page_index"_a = 0)
      .def(
          "get_text_plain",
          [](const PyKorDocument& self, int page_index, bool sort) {
            return text_unlocked([&] {
              std::shared_ptr<KorExtract::KorPdfDocument> document = self.doc;
              return KorExtract::page_plain_text(document, page_index, sort);
            });
          },
          "page_index"_a = 0, "sort"_a = false)
      .def(
          "get_dict",
          [](const PyKorDocument& self, int page_index, bool sort) -> py::object {
            return KorExtract::build_page_dict(extract_unlocked(self, page_index), page_index,
                                               sort);
          },
          "page_index"_a = 0, "sort"_a = false)
      .def(
          "get_rawdict",
          [](const PyKorDocument& self, int page_index, bool sort) -> py::object {
            return KorExtract::build_page_rawdict(extract_unlocked(self, page_index), page_index,
                                                  sort);
          },
          "page_index"_a = 0, "sort"_a = false)
      .def(
          "get_blocks",
          [](const PyKorDocument& self, int page_index, bool sort) -> py::object {
            return KorExtract::build_blocks_list(extract_unlocked(self, page_index), sort);
          },
          "page_index"_a = 0, "sort"_a = false)
      .def(
          "extract_text",
          [](const PyKorDocument& self, int page_index) {
            return KorExtract::py_values::str_value(self.extract_text(page_index));
          },
          "page_index"_a = 0)
      .def("get_all_text",
           [](const PyKorDocument& self) {
             return joined_unlocked([&] { return self.all_text(); }, "\f");
           })
      .def(
          "get_json",
          [](const PyKorDocument& self, int page_index, bool include_chars, bool sort) {
            const ExtractedPage page = extract_unlocked(self, page_index);
            return KorExtract::py_values::str_value(
                KorExtract::page_json_text(page, page_index, include_chars, sort));
          },
          "page_index"_a = 0, "include_chars"_a = false, "sort"_a = false)
      .def(
          "get_all_dicts_json",
          [](const PyKorDocument& self, bool include_chars, bool sort) {
            return joined_unlocked([&] { return self.all_dicts_json(include_chars, sort); }, ",",
                                   "[", "]");
          },
          "include_chars"_a = false, "sort"_a = false)
      .def("get_page_font_basenames", &font_basenames, "page_index"_a = 0);
}
