#include "pdfium/parked_document.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "pdfium/fpdf_internal.h"

namespace KvFpdf {
namespace {

// Callers that open a document for every page (the renderer, the drawings lister) would
// otherwise parse it once per page: 100 pages of source2e.pdf rendered in 0.47 s with it
// against 3.22 s without (bench/render_bench.py --max-pages 100). A document is handed back
// only for the same bytes: those of the same holder at the same place (a holder keeps its
// bytes unchanged while it lives), or bytes equal to its own. While kept, a document over a
// holder's bytes does not keep the holder alive, and one whose holder is gone is only dropped.
// At most one document is kept. The document functions park only a document whose bytes are
// at most kMaxParkedDocumentBytes and whose modified flag is clear: every function that may
// change a document sets the flag on entry, before its first change.
std::mutex parked_mutex;
KvFpdfDocument* parked = nullptr;  // guarded by parked_mutex; owned

std::unique_ptr<KvFpdfDocument> take_parked() {
  std::lock_guard<std::mutex> hold(parked_mutex);
  std::unique_ptr<KvFpdfDocument> taken(parked);
  parked = nullptr;
  return taken;
}

}  // namespace

void park_document(std::unique_ptr<KvFpdfDocument> document) {
  document->file_bytes.release_holder();
  std::unique_ptr<KvFpdfDocument> replaced;
  std::lock_guard<std::mutex> hold(parked_mutex);
  replaced.reset(parked);
  parked = document.release();
}

std::unique_ptr<KvFpdfDocument> take_parked_equal(const void* data, size_t size,
                                                  const std::string& password) {
  std::unique_ptr<KvFpdfDocument> candidate = take_parked();
  // Its bytes can be read only while their holder lives, which it then holds again.
  if (!candidate || candidate->password != password || candidate->file_bytes.size() != size ||
      !candidate->file_bytes.retake_holder() ||
      (size != 0 && std::memcmp(candidate->file_bytes.data(), data, size) != 0)) {
    return nullptr;
  }
  return candidate;
}

std::unique_ptr<KvFpdfDocument> take_parked_held(std::shared_ptr<const void> holder,
                                                 const unsigned char* data, size_t size,
                                                 const std::string& password) {
  std::unique_ptr<KvFpdfDocument> candidate = take_parked();
  if (!candidate || !candidate->file_bytes.held_by(holder, data, size) ||
      candidate->password != password) {
    return nullptr;
  }
  candidate->file_bytes.hold(std::move(holder), data, size);
  return candidate;
}

void drop_parked_document() { take_parked().reset(); }

}  // namespace KvFpdf
