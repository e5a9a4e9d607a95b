// The sink of FPDF_SaveAsCopy for tests and fuzz targets: it collects the saved bytes, or
// refuses them to show a save that cannot hand its bytes on.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfium/fpdf.h"

namespace korvane_test {

struct SaveSink {
  FPDF_FILEWRITE header{1, &SaveSink::write};  // first: the layer hands back its address
  std::vector<uint8_t> bytes;
  bool refuse = false;

  static int write(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

}  // namespace korvane_test
