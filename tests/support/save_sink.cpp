/*
 * Appends each chunk PDFium's save hands over to the sink's bytes.
 */
#include "support/save_sink.h"

namespace korvane_test {

int SaveSink::write(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  // Works because header is SaveSink's first member; returning 0 below reports a failed write.
  auto* sink = reinterpret_cast<SaveSink*>(self);
  if (sink->refuse) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), p, p + size);
  return 1;
}

}  // namespace korvane_test
