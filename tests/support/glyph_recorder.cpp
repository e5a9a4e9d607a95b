/*
 * Collects what the content interpreter emits so that tests can assert on it, and runs content
 * strings against hand-filled resource maps. run_content builds a GlyphRecorder and turns the
 * StandInMaps into interpreter inputs. It adds the options' matrix, depth and clip, then runs the
 * interpreter with the recorder as its sink. make_form copies the same maps into a form object, so
 * a form placed in maps.forms sees the fonts and color spaces the test had set up when the form
 * was made.
 */
#include "support/glyph_recorder.h"

#include <algorithm>

#include "extract/pdf_interpreter.h"
#include "support/font_files.h"

namespace korvane_test {

void GlyphRecorder::add_char(int unicode, float advance, const float glyph_matrix[6],
                             const std::string& font_name, float font_size, uint32_t color_rgb,
                             bool is_bold, bool is_italic, bool is_serif, bool is_monospace,
                             int wmode, float ascender, float descender, int bidi_rtl,
                             bool starts_glyph) {
  // The count grows before keep_chars is checked, so a recorder that only counts still reports how
  // many characters were emitted.
  ++count;
  if (!keep_chars) return;
  RecordedChar c;
  c.unicode = unicode;
  c.advance = advance;
  // The six matrix values are copied, so the record does not depend on the caller's array after
  // the call.
  std::copy(glyph_matrix, glyph_matrix + 6, c.m);
  c.font = font_name;
  c.size = font_size;
  c.color = color_rgb;
  c.bold = is_bold;
  c.italic = is_italic;
  c.serif = is_serif;
  c.mono = is_monospace;
  c.wmode = wmode;
  c.ascender = ascender;
  c.descender = descender;
  c.bidi = bidi_rtl;
  c.starts = starts_glyph;
  chars.push_back(c);
}

std::vector<int> GlyphRecorder::code_points() const {
  std::vector<int> out;
  for (const RecordedChar& c : chars) out.push_back(c.unicode);
  return out;
}

// text is built from the kept chars, so it is empty when keep_chars is false even though count is
// not.
std::string GlyphRecorder::text() const { return utf8_text(code_points()); }

void StandInMaps::set_unicode(const std::string& font, const KorExtract::CodeToUnicodeMap& map) {
  // Each setter replaces any map already held for that font with a shared immutable copy of the
  // one given.
  unicode[font] = std::make_shared<const KorExtract::CodeToUnicodeMap>(map);
}

void StandInMaps::set_widths(const std::string& font, const KorExtract::FontWidthMap& map) {
  widths[font] = std::make_shared<const KorExtract::FontWidthMap>(map);
}

void StandInMaps::set_codespaces(const std::string& font,
                                 const std::vector<KorExtract::KorCodeSpaceRange>& ranges) {
  codespaces[font] = std::make_shared<const KorExtract::CodespaceList>(ranges);
}

KorExtract::InterpreterInputs StandInMaps::inputs(const KorExtract::PageFormXObjectMap* form_map,
                                                 const KorExtract::Rect* page_clip) const {
  // form_map and page_clip are pointers, so what they point to must stay alive as long as these
  // inputs are used.
  return {.unicode_maps = unicode,
          .width_maps = widths,
          .code_bytes_map = code_bytes,
          .codespace_map = codespaces,
          .matrix_map = matrices,
          .vmetrics_map = vmetrics,
          .color_space_map = color_spaces,
          .forms = form_map,
          .page_clip = page_clip};
}

KorExtract::KorFormXObject make_form(const std::string& content, const StandInMaps& maps,
                                     std::shared_ptr<const KorExtract::PageFormXObjectMap> nested) {
  KorExtract::KorFormXObject form;
  // Each map is copied at this moment, so later changes to maps do not reach the form.
  form.content = std::make_shared<const std::vector<uint8_t>>(content.begin(), content.end());
  form.font_unicode = std::make_shared<const KorExtract::PageFontUnicodeMaps>(maps.unicode);
  form.font_widths = std::make_shared<const KorExtract::PageFontWidthMaps>(maps.widths);
  form.font_code_bytes = std::make_shared<const KorExtract::PageFontCodeBytesMap>(maps.code_bytes);
  form.font_codespaces = std::make_shared<const KorExtract::PageFontCodespaceMap>(maps.codespaces);
  form.font_matrices = std::make_shared<const KorExtract::PageFontMatrixMap>(maps.matrices);
  form.font_vmetrics = std::make_shared<const KorExtract::PageFontVerticalMetricsMap>(maps.vmetrics);
  form.color_spaces = std::make_shared<const KorExtract::PageColorSpaceMap>(maps.color_spaces);
  // The nested form map is moved in, and by default there is none.
  form.nested = std::move(nested);
  return form;
}

GlyphRecorder run_content(const std::string& content, const StandInMaps& maps,
                          const RunOptions& options) {
  GlyphRecorder recorder;
  // This is set before the run so that the first add_char call already sees it.
  recorder.keep_chars = options.keep_chars;
  const std::vector<uint8_t> bytes(content.begin(), content.end());
  // maps.forms stays owned by maps, and only its raw pointer goes into the inputs for the length
  // of the run.
  KorExtract::InterpreterInputs inputs = maps.inputs(maps.forms.get(), options.page_clip);
  // The ctm, depth and clip are not set by inputs(), so they come from the options here, with null
  // pointers passed on as given.
  inputs.ctm = options.ctm;
  inputs.depth = options.depth;
  inputs.clip = options.clip;
  KorExtract::KorPdfInterpreter::run_to_sink(bytes, recorder, inputs);
  return recorder;
}

}  // namespace korvane_test
