// The glyph-shape recogniser's readings of one font program, shared by every font object of a
// document that names the program, so that each glyph is rendered once per document; and the
// document's bound on renderings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/freetype_library.h"
#include "pdf/document.h"

namespace KorExtract {

struct GlyphShapeReadings {
  std::unordered_map<uint32_t, std::vector<int>> by_glyph;  // under the document mutex
};

class GlyphShapeReader {
 public:
  // program_source names the program as FontProgramFace does; empty reads without sharing.
  GlyphShapeReader(KorPdfDocument& doc, const std::string& program_source);

  // What run_micro_ocr_on_glyph gives for the glyph, read once per program and document;
  // empty, without rendering, once the document spent kMaxShapeRenderingsPerDocument.
  std::vector<int> read(FT_Face face, FT_UInt glyph);

 private:
  KorPdfDocument& doc_;
  std::shared_ptr<GlyphShapeReadings> readings_;
};

}  // namespace KorExtract
