// Opens arbitrary bytes as a document and redacts its first pages, the save included: the
// revisions of the file, what else uses the replaced streams and the property lists that lose
// their replacement text are all read from the hostile file. A refused page is an error, not a
// fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "pdf/document.h"
#include "redact/redaction_jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  if (!doc || doc->encrypted) return 0;
  korvane::PageRectsMap rects;
  for (int page = 0; page < 4 && static_cast<size_t>(page) < doc->count_pages(); ++page) {
    rects[page] = {{0, 0, 300, 400}, {-1e30f, 500, 1e30f, 520}};
  }
  if (rects.empty()) return 0;
  try {
    korvane::redact_pages(doc, rects);
  } catch (const std::runtime_error&) {
    // A page that cannot be rewritten, or a limit reached: the call fails with a reason.
  }
  return 0;
}
