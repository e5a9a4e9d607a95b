// Document.redact_pages_bytes, redact_pages and redact_rects: argument conversion, the
// interpreter lock and errors. The work is in redact/ (redaction_jobs and the redaction core).
#include "module/redaction_methods.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/document_self.h"
#include "module/huge_pages.h"
#include "module/py_kor_document.h"
#include "pdf/atomic_file_write.h"
#include "redact/redaction_jobs.h"

namespace py = pybind11;
using py::literals::operator""_a;

namespace {

using Rects = std::vector<std::array<float, 4>>;
// Rectangles as Python gives them: a double beyond single precision is no float yet.
using PyRects = std::vector<std::array<double, 4>>;
using PyPageRectsMap = std::map<int, PyRects>;

constexpr const char* kFileSaveFailed = "save_multiple_pages_content_incremental failed";
constexpr const char* kBytesSaveFailed = "save_multiple_pages_content_incremental_to_bytes failed";

// The saved file as a bytes object. Its memory is Python's, fresh from the system for a large
// file: faulted in by one call before the copy rather than a page at a time by it (pgfmanual.pdf
// as in incremental_writer.cpp's reopen: median 1.14 s against 1.32 s).
py::bytes bytes_of(const std::vector<uint8_t>& saved) {
  PyObject* raw = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(saved.size()));
  if (raw == nullptr) throw py::error_already_set();
  py::bytes out = py::reinterpret_steal<py::bytes>(raw);
  char* data = PyBytes_AS_STRING(raw);
  KorExtract::prefault_for_writing(data, saved.size());
  std::copy(saved.begin(), saved.end(), data);
  return out;
}

// Nothing in an encrypted file is decrypted, and clear objects written into it would break it.
void refuse_encrypted(const PyKorDocument& self) {
  if (self.doc->encrypted) {
    throw std::runtime_error(
        "cannot redact an encrypted document: its objects are not decrypted");
  }
}

// A rectangle with NaN would meet nothing, and the call would report success with the text
// still there. Infinite and huge sides reach beyond the page: they become float's largest
// value, which the redaction core clamps further.
Rects checked_rects(int page, const PyRects& rects) {
  Rects out;
  out.reserve(rects.size());
  for (const auto& r : rects) {
    if (std::isnan(r[0]) || std::isnan(r[1]) || std::isnan(r[2]) || std::isnan(r[3])) {
      const py::list shown = py::cast(std::vector<double>(r.begin(), r.end()));
      throw py::value_error("rectangle " + py::repr(shown).cast<std::string>() + " of page " +
                            std::to_string(page) + " holds NaN");
    }
    std::array<float, 4> f{};
    for (size_t k = 0; k < 4; ++k) {
      f[k] = static_cast<float>(std::clamp(r[k], -double(FLT_MAX), double(FLT_MAX)));
    }
    out.push_back(f);
  }
  return out;
}

korvane::PageRectsMap checked_page_rects(const PyPageRectsMap& page_rects) {
  korvane::PageRectsMap out;
  for (const auto& [page, rects] : page_rects) out.emplace(page, checked_rects(page, rects));
  return out;
}

// The system would cut the path at its first NUL and write a file the caller did not name.
void refuse_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw py::value_error("output_pdf holds a NUL character");
  }
}

// The redaction's bytes, or the method's error with the reason nothing was saved.
template <typename Work>
std::vector<uint8_t> saved_or_raise(const char* failed, Work&& work) {
  try {
    return work();
  } catch (const korvane::RedactionNotSaved& e) {
    throw std::runtime_error(std::string(failed) + ": " + e.what());
  }
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (path.empty() || !KorExtract::write_file_atomically(path, bytes.data(), bytes.size())) {
    throw std::runtime_error(std::string(kFileSaveFailed) + ": the file could not be written");
  }
}

}  // namespace

void init_redaction_methods(py::module_& m) {
  auto document = py::reinterpret_borrow<py::class_<PyKorDocument>>(m.attr("Document"));
  document
      .def(
          "redact_pages_bytes",
          [](DocumentSelf self, const PyPageRectsMap& page_rects_map,
             double /*min_overlap_ratio*/) {
            const korvane::PageRectsMap page_rects = checked_page_rects(page_rects_map);
            refuse_encrypted(*self);
            std::vector<uint8_t> bytes;
            {
              py::gil_scoped_release unlocked;
              bytes = saved_or_raise(kBytesSaveFailed,
                                     [&] { return korvane::redact_pages(self->doc, page_rects); });
            }
            return bytes_of(bytes);
          },
          "page_rects_map"_a, "min_overlap_ratio"_a = 0.0,
          "Removes the text under the rectangles (x0, top, x1, bottom in display coordinates) "
          "that page_rects_map gives each page index; returns the file with one incremental "
          "update, as bytes. min_overlap_ratio has no effect.\nRaises ValueError for a "
          "rectangle holding NaN; RuntimeError for an encrypted document, a page that cannot be "
          "rewritten (\"cannot redact page N: ...\") or nothing saved "
          "(\"save_multiple_pages_content_incremental_to_bytes failed: ...\").")
      .def(
          "redact_pages",
          [](DocumentSelf self, const std::string& output_pdf,
             const PyPageRectsMap& page_rects_map, double /*min_overlap_ratio*/) {
            refuse_nul(output_pdf);
            const korvane::PageRectsMap page_rects = checked_page_rects(page_rects_map);
            refuse_encrypted(*self);
            {
              py::gil_scoped_release unlocked;
              write_file(output_pdf, saved_or_raise(kFileSaveFailed, [&] {
                           return korvane::redact_pages(self->doc, page_rects);
                         }));
            }
            return py::dict();
          },
          "output_pdf"_a, "page_rects_map"_a, "min_overlap_ratio"_a = 0.0,
          "Writes the file of redact_pages_bytes to output_pdf; returns {}.\nRaises as "
          "redact_pages_bytes (\"save_multiple_pages_content_incremental failed: ...\" when "
          "nothing is written), and ValueError for a path holding NUL.")
      .def(
          "redact_rects",
          [](DocumentSelf self, const std::string& output_pdf, int page_index,
             const PyRects& py_rects, double /*min_overlap_ratio*/) {
            if (page_index < 0 || page_index >= self->page_count()) {
              throw std::runtime_error("page_index out of range");
            }
            refuse_nul(output_pdf);
            const Rects rects = checked_rects(page_index, py_rects);
            refuse_encrypted(*self);
            write_file(output_pdf, saved_or_raise(kFileSaveFailed, [&] {
                         return korvane::redact_page(*self->doc, page_index, rects);
                       }));
            py::dict counts;
            counts["scanned_objects"] = rects.size();
            counts["removed_text_objects"] = rects.size();
            counts["removed_annotations"] = 0;
            return counts;
          },
          "output_pdf"_a, "page_index"_a, "rects"_a, "min_overlap_ratio"_a = 0.0,
          "Removes the text under the rectangles of one page and writes the file to "
          "output_pdf; returns a dict of scanned_objects and removed_text_objects (both the "
          "number of rectangles) and removed_annotations (0).\nRaises RuntimeError "
          "\"page_index out of range\", and as redact_pages.");
}
