// Registration of the Python class Document: argument conversion, defaults and docstrings.
// The bodies live in PyKorDocument; this file only binds them.
#include "module/document_class.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // page_rect returns a fixed-size array

#include <string>
#include <utility>

#include "module/block_list.h"
#include "module/buffer_bytes.h"
#include "module/document_self.h"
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
  // Declared outside the inner scope so the page survives the lock coming back at its closing
  // brace.
  ExtractedPage page;
  {
    // Other Python threads run while the page is extracted. The closing brace retakes the lock
    // even when extract throws, so the exception reaches pybind11 with the lock held.
    py::gil_scoped_release unlocked;
    page = self.extract(page_index);
  }
  return page;
}

// Work that makes no Python object, run without the lock; the lock is back before the text
// becomes a str (strict UTF-8) and before any exception reaches pybind11.
template <typename Work>
py::str text_unlocked(Work&& work) {
  std::string text;
  {
    py::gil_scoped_release unlocked;
    // work must create and touch no Python object, since it runs with the lock released.
    text = work();
  }
  // The lock is held again here, as making the str needs it; text that is not valid UTF-8 raises
  // from this call.
  return py::str(KorExtract::py_values::str_value(text));
}

// The pages' pieces made without the lock, then joined into one str with it.
template <typename Work>
py::str joined_unlocked(Work&& work, const char* separator, const char* prefix = "",
                        const char* suffix = "", KorExtract::PieceStore* store = nullptr) {
  std::vector<KorExtract::Utf8Piece> pieces;
  {
    py::gil_scoped_release unlocked;
    // Each page's piece is made while unlocked; joining the pieces into a str waits for the lock,
    // which joined_str requires.
    pieces = work();
  }
  // With separator ",", prefix "[" and suffix "]", three pieces A, B and C join to [A,B,C], and no
  // pieces give [].
  return py::str(KorExtract::joined_str(std::move(pieces), separator, prefix, suffix, store));
}

// Each resource name becomes a key holding its base font name. Both are decoded as str, so a name
// that is not UTF-8 raises before the dict is returned.
py::dict font_basenames(const PyKorDocument& self, int page_index) {
  py::dict names;
  for (const auto& [resource, base_name] : self.page_font_basenames(page_index)) {
    KorExtract::py_values::set_item(names, KorExtract::py_values::str_value(resource),
                                    KorExtract::py_values::str_value(base_name));
  }
  return names;
}

}  // namespace

// pybind11 tries the constructors in the order they are registered: bytes matches the first,
// bytearray and memoryview the second, and str only the third. Every method takes DocumentSelf, so
// an instance made by __new__ alone raises RuntimeError before its body runs.
void init_document(py::module_& m) {
  using Self = DocumentSelf;
  py::class_<PyKorDocument>(m, "Document")
      // The bytes overload comes first: a bytes object must not be taken as a path.
      .def(py::init([](const py::bytes& pdf) {
        char* buffer = nullptr;
        Py_ssize_t size = 0;
        // A nonzero result leaves a Python error set, which error_already_set passes on. buffer
        // points into pdf's own storage, which lives until this lambda returns.
        if (PyBytes_AsStringAndSize(pdf.ptr(), &buffer, &size) != 0) {
          throw py::error_already_set();
        }
        return PyKorDocument::from_bytes(buffer, static_cast<size_t>(size));
      }),
           "Opens the PDF held in the bytes; bytes that hold no PDF open with 0 pages.\n"
           "Raises RuntimeError \"Cannot open PDF from bytes or xref not found\" for empty "
           "bytes.")
      // A bytearray or memoryview holds a file's bytes too (the string overload would take a
      // bytearray for a path).
      .def(py::init([](const py::buffer& pdf) {
        // The view, or its contiguous copy, stays held until the lambda returns, so data() is
        // valid for the whole of from_bytes.
        const KorExtract::BufferBytes bytes(pdf);
        return PyKorDocument::from_bytes(bytes.data(), bytes.size());
      }),
           "Opens the PDF held in a bytearray, memoryview or other buffer, never taken for a "
           "path.\nRaises RuntimeError as for bytes.")
      .def(py::init([](const std::string& path) { return PyKorDocument::from_path(path); }),
           "Opens the PDF file at the path, read whole now: later changes to the file reach "
           "nothing.\nRaises RuntimeError \"Cannot open PDF file or xref not found\" for a "
           "missing file, a folder, a file that is not regular or a path holding NUL.")
      .def(
          "page_count", [](Self self) { return self->page_count(); },
          "Returns the number of pages the page tree lists (a page named twice counts twice).")
      .def(
          "is_encrypted", [](Self self) { return self->is_encrypted(); },
          "Returns True when any trailer of the file names /Encrypt. Nothing is decrypted: the "
          "pages of such a file read as empty text.")
      .def(
          "clear_page_cache",
          [](Self self) { self->clear_page_cache(); },
          "Does nothing: kept for callers that call it after each page. The document's caches "
          "stay until the document is freed.")
      .def(
          "page_rect",
          [](Self self, int page_index) { return self->page_rect(page_index); },
          "page_index"_a = 0,
          "Returns [0, 0, width, height]: the page's display rectangle, the size render_page "
          "draws at scale 1.\nRaises RuntimeError \"page_index out of range\".")
      .def(
          "get_text_plain",
          [](Self self, int page_index, bool sort) {
            // self is dereferenced with the lock held; the unlocked work below sees only this C++
            // reference.
            const PyKorDocument& doc = *self;
            return text_unlocked([&] {
              // The local copy of the shared pointer keeps the document held for as long as the
              // unlocked work runs.
              std::shared_ptr<KorExtract::KorPdfDocument> document = doc.doc;
              return KorExtract::page_plain_text(document, page_index, sort);
            });
          },
          "page_index"_a = 0, "sort"_a = false,
          "Returns the page's text, blocks and lines in order (reading order when sort), each "
          "line ending in a newline.\nRaises RuntimeError \"page_index out of range\".")
      .def(
          "get_dict",
          [](Self self, int page_index, bool sort) {
            // Only the extraction runs unlocked; build_page_dict makes Python objects, so it runs
            // after the lock is back.
            return py::dict(KorExtract::build_page_dict(
                extract_unlocked(*self, page_index), page_index, sort));
          },
          "page_index"_a = 0, "sort"_a = false,
          "Returns the page dictionary: page_num, width, height and blocks of lines of spans "
          "(text, bbox, origin, font, size, ascender, descender, color, flags); sort orders the "
          "blocks by reading position.\nRaises RuntimeError \"page_index out of range\", and "
          "UnicodeDecodeError for a font name that is not UTF-8.")
      .def(
          "get_rawdict",
          [](Self self, int page_index, bool sort) {
            // Same flow as get_dict; the raw form adds each span's characters.
            return py::dict(KorExtract::build_page_rawdict(
                extract_unlocked(*self, page_index), page_index, sort));
          },
          "page_index"_a = 0, "sort"_a = false,
          "Returns the page dictionary of get_dict with each span's characters (chars: c, u, "
          "origin, bbox, bidi, wmode, flags).\nRaises as get_dict.")
      .def(
          "get_blocks",
          [](Self self, int page_index, bool sort) {
            return py::list(
                KorExtract::build_blocks_list(extract_unlocked(*self, page_index), sort));
          },
          "page_index"_a = 0, "sort"_a = false,
          "Returns a list with one dict per block: bbox, text, block_no and type.\nRaises "
          "RuntimeError \"page_index out of range\".")
      .def(
          "extract_text",
          [](Self self, int page_index) {
            // Unlike get_dict and get_blocks, the extraction here runs with the lock held.
            return py::str(
                KorExtract::py_values::str_value(self->extract_text(page_index)));
          },
          "page_index"_a = 0,
          "Returns the extractor's own page text (its line grouping).\nRaises RuntimeError "
          "\"page_index out of range\".")
      .def("get_all_text",
           [](Self self) {
             const PyKorDocument& doc = *self;
             // The pages' texts are joined with a form feed between pages, none before the first
             // or after the last.
             return joined_unlocked([&] { return doc.all_text(); }, "\f");
           },
           "Returns every page's text, pages separated by a form feed, read on worker "
           "threads.\nRaises the error of a page that fails, once every worker has stopped.")
      .def(
          "get_json",
          [](Self self, int page_index, bool include_chars, bool sort) {
            // The page is extracted without the lock, but its JSON text is written with the lock
            // held and then made a str.
            const ExtractedPage page = extract_unlocked(*self, page_index);
            return py::str(KorExtract::py_values::str_value(
                KorExtract::page_json_text(page, page_index, include_chars, sort)));
          },
          "page_index"_a = 0, "include_chars"_a = false, "sort"_a = false,
          "Returns the page dictionary as compact JSON text, with each span's chars when "
          "include_chars.\nRaises RuntimeError \"page_index out of range\", or \"invalid "
          "UTF-8 byte ...\" for a font name that is not UTF-8.")
      .def(
          "get_all_dicts_json",
          [](Self self, bool include_chars, bool sort) {
            const PyKorDocument& doc = *self;
            // Declared before the join, so it outlives both the workers that fill it and
            // joined_str, which releases each page's JSON to it once copied.
            KorExtract::PieceStore store;  // holds the pages' JSON until the str is made
            // all_dicts_json runs without the lock, and the array str is built once the lock is
            // back.
            return joined_unlocked(
                [&] { return doc.all_dicts_json(include_chars, sort, store); }, ",", "[", "]",
                &store);
          },
          "include_chars"_a = false, "sort"_a = false,
          "Returns a JSON array of every page's dictionary (as get_json), read on worker "
          "threads.\nRaises RuntimeError \"invalid UTF-8 byte ...\" for a font name that is "
          "not UTF-8, or the error of another page that fails.")
      .def(
          "get_page_font_basenames",
          [](Self self, int page_index) { return font_basenames(*self, page_index); },
          "page_index"_a = 0,
          "Returns a dict of resource name to base font name, for the page's fonts.\nRaises "
          "RuntimeError \"page_index out of range\", and UnicodeDecodeError for a name that "
          "is not UTF-8.");
}
