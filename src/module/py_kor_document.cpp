#include "module/py_kor_document.h"

#include <stdexcept>

#include "extract/extract_page.h"
#include "extract/text_extractor.h"
#include "fonts/display_matrix.h"
#include "fonts/font_vertical_metrics.h"
#include "module/output_values.h"
#include "module/page_json.h"
#include "module/page_text.h"
#include "pdf/decode_budget.h"
#include "pdf/object_memo.h"
#include "pdf/page_workers.h"

std::unique_ptr<PyKorDocument> PyKorDocument::from_bytes(const char* bytes, size_t size) {
  // No bytes hold no PDF.
  if (size == 0) throw std::runtime_error("Cannot open PDF from bytes or xref not found");
  auto self = std::make_unique<PyKorDocument>();
  self->path = "<memory>";
  self->doc = KorExtract::KorPdfDocument::open_from_memory(
      std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(bytes),
                           reinterpret_cast<const uint8_t*>(bytes) + size));
  if (!self->doc) throw std::runtime_error("Cannot open PDF from bytes or xref not found");
  return self;
}

std::unique_ptr<PyKorDocument> PyKorDocument::from_path(const std::string& path) {
  auto self = std::make_unique<PyKorDocument>();
  self->path = path;
  // The system would open the path cut at the first NUL, a file the caller did not name.
  if (path.find('\0') == std::string::npos) self->doc = KorExtract::KorPdfDocument::open(path);
  if (!self->doc) throw std::runtime_error("Cannot open PDF file or xref not found");
  return self;
}

int PyKorDocument::page_count() const { return static_cast<int>(doc->count_pages()); }

bool PyKorDocument::is_encrypted() const { return doc->encrypted; }

void PyKorDocument::clear_page_cache() {
  if (doc) doc->clear_page_cache();
}

namespace {

void check_page_index(const KorExtract::KorPdfDocument& doc, int page_index) {
  if (page_index < 0 || static_cast<size_t>(page_index) >= doc.count_pages()) {
    throw std::runtime_error("page_index out of range");
  }
}

}  // namespace

std::array<float, 4> PyKorDocument::page_rect(int page_index) const {
  check_page_index(*doc, page_index);
  const KorExtract::PageGeometry geometry = doc->get_page_geometry(page_index);
  const KorExtract::DisplaySize size =
      KorExtract::display_size(geometry, KorExtract::page_display_matrix(geometry));
  return {0.0f, 0.0f, size.width, size.height};
}

ExtractedPage PyKorDocument::extract(int page_index) const {
  // extract_page takes the pointer by reference; a copy keeps this object's field untouched.
  std::shared_ptr<KorExtract::KorPdfDocument> document = doc;
  return extract_page(document, page_index);
}

std::string PyKorDocument::extract_text(int page_index) const {
  const ExtractedPage page = extract(page_index);
  return KorExtract::KorTextExtractor().get_text(page.page);
}

std::vector<std::pair<std::string, std::string>> PyKorDocument::page_font_basenames(
    int page_index) const {
  check_page_index(*doc, page_index);
  const KorExtract::CallDecodeBudget decode_budget(doc->size);
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& entry : doc->get_page_font_vertical_metrics_map(page_index)) {
    if (!entry.second.font_name.empty()) names.emplace_back(entry.first, entry.second.font_name);
  }
  return names;
}

std::vector<KorExtract::Utf8Piece> PyKorDocument::all_text() const {
  // One budget for the whole call, spent by all its workers.
  const KorExtract::CallDecodeBudget decode_budget(doc->size);
  const int n = page_count();
  // Each worker holds its own copy of the job and so of the document pointer.
  auto job = [document = doc, budget = decode_budget.get(), memo = KorExtract::ObjectMemo()](int i) {
    const KorExtract::DecodeBudgetScope in_call(budget);
    const KorExtract::ObjectMemo::Scope reads(memo, *document);
    std::shared_ptr<KorExtract::KorPdfDocument> page_document = document;
    return KorExtract::measure_utf8(KorExtract::page_plain_text(page_document, i, false));
  };
  return KorExtract::run_page_jobs(n, job, KorExtract::worker_thread_count(n));
}

std::vector<KorExtract::Utf8Piece> PyKorDocument::all_dicts_json(
    bool include_chars, bool sort, KorExtract::PieceStore& store) const {
  const KorExtract::CallDecodeBudget decode_budget(doc->size);
  const int n = page_count();
  // Each page is written into a reused scratch string and kept in the store's huge-page
  // blocks, not in a string of its own: page faults per call on source2e.pdf (1221 pages)
  // 3,400 against 40,000 with a string per page, median wall 0.45 against 0.63 s, CPU 1.95
  // against 2.9 s (8 cores, load 7-11, the two builds alternating, 8 calls each).
  auto job = [document = doc, budget = decode_budget.get(), include_chars, sort, &store,
              memo = KorExtract::ObjectMemo()](int i) {
    const KorExtract::DecodeBudgetScope in_call(budget);
    const KorExtract::ObjectMemo::Scope reads(memo, *document);
    std::shared_ptr<KorExtract::KorPdfDocument> page_document = document;
    const ExtractedPage page = extract_page(page_document, i);
    std::string scratch = store.borrow();
    KorExtract::append_page_json(scratch, page, i, include_chars, sort);
    return KorExtract::measure_stored_utf8(store.keep(std::move(scratch)));
  };
  return KorExtract::run_page_jobs(n, job, KorExtract::worker_thread_count(n));
}
