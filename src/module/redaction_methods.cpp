// Document.redact_pages_bytes, redact_pages and redact_rects: argument conversion, the
// interpreter lock and errors. The work is in redaction_jobs and the redaction core.
#include "module/redaction_methods.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/document_self.h"
#include "module/page_workers.h"
#include "module/py_kor_document.h"
#include "pdf/decode_budget.h"
#include "module/redaction_jobs.h"
#include "pdf/atomic_file_write.h"

namespace py = pybind11;
using py::literals::operator""_a;

namespace {

using Rects = std::vector<std::array<float, 4>>;

constexpr const char* kFileSaveFailed = "save_multiple_pages_content_incremental failed";
constexpr const char* kBytesSaveFailed = "save_multiple_pages_content_incremental_to_bytes failed";

// Nothing in an encrypted file is decrypted, and clear objects written into it would break it.
void refuse_encrypted(const PyKorDocument& self) {
  if (self.doc->encrypted) {
    throw std::runtime_error(
        "cannot redact an encrypted document: its objects are not decrypted");
  }
}

// Every page of the map on worker threads, then the save; the caller holds no lock.
std::vector<uint8_t> redacted_bytes(const PyKorDocument& self,
                                    const KorExtract::PageRectsMap& page_rects) {
  std::shared_ptr<KorExtract::KorPdfDocument> doc = self.doc;
  const KorExtract::CallDecodeBudget decode_budget(doc->size);
  const int threads = KorExtract::worker_thread_count(static_cast<int>(page_rects.size()));
  const KorExtract::RedactionResult result =
      KorExtract::redact_pages_on_threads(doc, page_rects, threads);
  return KorExtract::save_redaction(*doc, result);
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && !path.empty() &&
         KorExtract::write_file_atomically(path, bytes.data(), bytes.size());
}

}  // namespace

void init_redaction_methods(py::module_& m) {
  auto document = py::reinterpret_borrow<py::class_<PyKorDocument>>(m.attr("Document"));
  document
      .def(
          "redact_pages_bytes",
          [](DocumentSelf self, const KorExtract::PageRectsMap& page_rects_map,
             double /*min_overlap_ratio*/) {
            refuse_encrypted(*self);
            std::vector<uint8_t> bytes;
            {
              py::gil_scoped_release unlocked;
              bytes = redacted_bytes(*self, page_rects_map);
            }
            if (bytes.empty()) throw std::runtime_error(kBytesSaveFailed);
            return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          },
          "page_rects_map"_a, "min_overlap_ratio"_a = 0.0,
          "Remove the text under the rectangles (x0, top, x1, bottom in display coordinates) "
          "of each page; returns the file with one incremental update.")
      .def(
          "redact_pages",
          [](DocumentSelf self, const std::string& output_pdf,
             const KorExtract::PageRectsMap& page_rects_map, double /*min_overlap_ratio*/) {
            refuse_encrypted(*self);
            bool written = false;
            {
              py::gil_scoped_release unlocked;
              written = write_file(output_pdf, redacted_bytes(*self, page_rects_map));
            }
            if (!written) throw std::runtime_error(kFileSaveFailed);
            return py::dict();
          },
          "output_pdf"_a, "page_rects_map"_a, "min_overlap_ratio"_a = 0.0,
          "redact_pages_bytes, written to output_pdf.")
      .def(
          "redact_rects",
          [](DocumentSelf self, const std::string& output_pdf, int page_index,
             const Rects& rects, double /*min_overlap_ratio*/) {
            if (page_index < 0 || page_index >= self->page_count()) {
              throw std::runtime_error("page_index out of range");
            }
            refuse_encrypted(*self);
            const KorExtract::CallDecodeBudget decode_budget(self->doc->size);
            const KorExtract::RedactionResult result =
                KorExtract::redact_one_page(*self->doc, page_index, rects);
            if (!write_file(output_pdf, KorExtract::save_redaction(*self->doc, result))) {
              throw std::runtime_error(kFileSaveFailed);
            }
            py::dict counts;
            counts["scanned_objects"] = rects.size();
            counts["removed_text_objects"] = rects.size();
            counts["removed_annotations"] = 0;
            return counts;
          },
          "output_pdf"_a, "page_index"_a, "rects"_a, "min_overlap_ratio"_a = 0.0,
          "Remove the text under the rectangles of one page and write the file to output_pdf.");
}
