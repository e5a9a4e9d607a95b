// A glyph sink that keeps every call, and a runner of content with stand-in resource maps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/glyph_sink.h"
#include "extract/pdf_interpreter.h"
#include "fonts/color_space_def.h"
#include "fonts/form_xobject.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"

namespace korvane_test {

struct RecordedChar {
  int unicode = 0;
  float advance = 0;
  float m[6] = {0, 0, 0, 0, 0, 0};
  std::string font;
  float size = 0;
  uint32_t color = 0;
  bool bold = false, italic = false, serif = false, mono = false;
  int wmode = 0;
  float ascender = 0, descender = 0;
  int bidi = 0;
  bool starts = false;
};

class GlyphRecorder : public KorExtract::GlyphSink {
 public:
  void hint_new_text_obj() override { ++text_objects; }
  void add_char(int unicode, float advance, const float glyph_matrix[6],
                const std::string& font_name, float font_size, uint32_t color_rgb, bool is_bold,
                bool is_italic, bool is_serif, bool is_monospace, int wmode, float ascender,
                float descender, int bidi_rtl, bool starts_glyph) override;

  // The code points in order, as UTF-8.
  std::string text() const;
  std::vector<int> code_points() const;

  int text_objects = 0;
  size_t count = 0;         // add_char calls
  bool keep_chars = true;   // false: only count them
  std::vector<RecordedChar> chars;
};

// The resource maps a content stream runs with; all empty unless a test fills them.
struct StandInMaps {
  KorExtract::PageFontUnicodeMaps unicode;
  KorExtract::PageFontWidthMaps widths;
  KorExtract::PageFontCodeBytesMap code_bytes;
  KorExtract::PageFontCodespaceMap codespaces;
  KorExtract::PageFontMatrixMap matrices;
  KorExtract::PageFontVerticalMetricsMap vmetrics;
  KorExtract::PageColorSpaceMap color_spaces;
  std::shared_ptr<const KorExtract::PageFormXObjectMap> forms;

  // Helpers for the common font kinds.
  void set_unicode(const std::string& font, const KorExtract::CodeToUnicodeMap& map);
  void set_widths(const std::string& font, const KorExtract::FontWidthMap& map);
  void set_codespaces(const std::string& font, const std::vector<KorExtract::KorCodeSpaceRange>& r);

  // The interpreter's inputs with these maps, the given forms and page clip.
  KorExtract::InterpreterInputs inputs(const KorExtract::PageFormXObjectMap* form_map,
                                       const KorExtract::Rect* page_clip = nullptr) const;
};

// A form for a StandInMaps' form map whose own maps are copies of maps.
KorExtract::KorFormXObject make_form(
    const std::string& content, const StandInMaps& maps,
    std::shared_ptr<const KorExtract::PageFormXObjectMap> nested = {});

struct RunOptions {
  const KorExtract::Rect* page_clip = nullptr;
  const KorExtract::Rect* clip = nullptr;
  const float* ctm = nullptr;
  int depth = 0;
  bool keep_chars = true;
};

GlyphRecorder run_content(const std::string& content, const StandInMaps& maps = {},
                          const RunOptions& options = {});

}  // namespace korvane_test
