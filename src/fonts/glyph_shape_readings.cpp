/*
 * Finds or makes, under the document mutex, the readings shared by every reader of one program
 * source, then answers each glyph from that map; a glyph not yet read takes one unit of the
 * document's rendering budget and is rendered outside the lock.
 */
#include "fonts/glyph_shape_readings.h"

#include <mutex>

#include "fonts/derived_value_caches.h"
#include "fonts/font_limits.h"
#include "fonts/glyph_shape_recognizer.h"

namespace KorExtract {

GlyphShapeReader::GlyphShapeReader(KorPdfDocument& doc, const std::string& program_source)
    : doc_(doc) {
  std::lock_guard<std::recursive_mutex> lock(doc.mutex);
  std::shared_ptr<GlyphShapeReadings>& entry =
      derived_value_caches(doc).glyph_shape_readings[program_source];
  if (!entry) entry = std::make_shared<GlyphShapeReadings>();
  readings_ = entry;
}

std::vector<int> GlyphShapeReader::read(FT_Face face, FT_UInt glyph) {
  {
    std::lock_guard<std::recursive_mutex> lock(doc_.mutex);
    const auto it = readings_->by_glyph.find(glyph);
    if (it != readings_->by_glyph.end()) return it->second;
    size_t& renderings = derived_value_caches(doc_).glyph_shape_renderings;
    // The budget is counted before rendering, so a rendering that gives nothing still spends its
    // unit.
    if (renderings >= kMaxShapeRenderingsPerDocument) return {};
    ++renderings;
  }
  // Rendered outside the lock: two workers may read one glyph at once, and agree.
  std::vector<int> result = run_micro_ocr_on_glyph(face, static_cast<int>(glyph));
  std::lock_guard<std::recursive_mutex> lock(doc_.mutex);
  // When another worker stored this glyph first, emplace keeps that reading and returns it, so
  // every caller sees one value.
  return readings_->by_glyph.emplace(glyph, std::move(result)).first->second;
}

}  // namespace KorExtract
