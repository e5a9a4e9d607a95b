// Document.insert_text_to_pages_json: the task JSON is read with the interpreter lock held,
// the insertion runs without it, and the new file passes once through the editor document
// (with the lock held, as every use of that layer) before it comes back as bytes.
#include "module/insert_text_method.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "insert_text/insert.h"
#include "insert_text/text_tasks.h"
#include "module/document_self.h"
#include "module/pdfium_editor_doc.h"
#include "module/py_kor_document.h"
#include "pdf/decode_budget.h"

namespace py = pybind11;
using py::literals::operator""_a;

namespace {

py::bytes bytes_of(const std::vector<uint8_t>& data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

// What the document was opened from: the bytes it read at open.
py::bytes source_bytes(const PyKorDocument& self) {
  return py::bytes(reinterpret_cast<const char*>(self.doc->data), self.doc->size);
}

py::bytes insert_text_to_pages_json(DocumentSelf self, const std::string& json_str,
                                    const std::string& fonts_dir) {
  const Korvane::PageTaskMap tasks = Korvane::parse_text_tasks(json_str);
  std::vector<uint8_t> result;
  {
    py::gil_scoped_release unlocked;
    const KorExtract::CallDecodeBudget decode_budget(self->doc->size);
    result = Korvane::InsertTextToMultiplePages(self->doc.get(), tasks, fonts_dir, {}, 0);
  }
  if (result.empty()) return source_bytes(*self);
  // The editor reads the new file where it is, not from two copies (a bytes object and the
  // layer's own): on pgfmanual, one box a page, the process took 1.56 s instead of 2.17 s and
  // 35.6 thousand page faults instead of 41.8 (perf stat -r 6, busy machine).
  const auto held = std::make_shared<const std::vector<uint8_t>>(std::move(result));
  // A file the editor cannot load or save comes back as the insertion wrote it.
  try {
    PyPdfiumEditorDoc editor(held, held->data(), held->size());
    return editor.save();
  } catch (const std::exception&) {
    return bytes_of(*held);
  }
}

}  // namespace

void init_insert_text_method(py::module_& m) {
  auto document = py::reinterpret_borrow<py::class_<PyKorDocument>>(m.attr("Document"));
  document.def("insert_text_to_pages_json", &insert_text_to_pages_json, "json_str"_a,
               "fonts_dir"_a = "",
               "Inserts the text boxes described by json_str (page index to a list of boxes "
               "with text, rect, color and optional size, bold, italic, multiline and "
               "font_family) and returns the new file as bytes, the file unchanged when there "
               "is nothing to insert. Fonts come from fonts_dir, else from the built-in font "
               "directories; the phases' timings are printed on standard output.\nRaises "
               "RuntimeError (\"JSON parse error: ...\", \"page_index out of range\", an "
               "encrypted document, \"page N: ...\", an update that cannot be saved) and "
               "ValueError for a box that cannot be drawn.");
}
