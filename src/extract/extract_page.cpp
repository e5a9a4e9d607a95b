// The page driver: gathers the page's content, resource maps and geometry, runs the
// interpreter into a fresh extractor and finishes the page.
#include "extract/extract_page.h"

#include <stdexcept>
#include <vector>

#include "extract/text_extractor.h"
#include "extract/pdf_interpreter.h"
#include "fonts/display_matrix.h"
#include "fonts/glyph_ink_boxes.h"
#include "fonts/graphics_state_fonts.h"
#include "fonts/optional_content.h"
#include "fonts/page_geometry.h"
#include "fonts/page_setup_memo.h"
#include "pdf/decode_budget.h"

ExtractedPage extract_page(std::shared_ptr<KorExtract::KorPdfDocument>& document, int page_index) {
  KorExtract::KorPdfDocument& doc = *document;
  const size_t count = doc.count_pages();
  if (page_index < 0 || static_cast<size_t>(page_index) >= count) {
    throw std::runtime_error("page_index out of range");
  }
  // The budget of the caller's call when there is one, else this page's own.
  const KorExtract::CallDecodeBudget decode_budget(doc.size);
  // The getters below ask one another for the page's maps; each is found once.
  KorExtract::PageSetupMemo setup;
  const KorExtract::PageSetupMemo::Scope remembering(setup, doc, page_index);
  const std::vector<uint8_t> content = doc.get_page_content(page_index);
  const KorExtract::PageFontUnicodeMaps unicode = doc.get_page_font_unicode_map(page_index);
  const KorExtract::PageFontWidthMaps widths = doc.get_page_font_width_map(page_index);
  const KorExtract::PageFontCodeBytesMap code_bytes = doc.get_page_font_code_bytes_map(page_index);
  const KorExtract::PageFontCodespaceMap codespaces = doc.get_page_font_codespace_map(page_index);
  const KorExtract::PageFontMatrixMap matrices = doc.get_page_font_matrix_map(page_index);
  const KorExtract::PageFontVerticalMetricsMap vmetrics =
      doc.get_page_font_vertical_metrics_map(page_index);
  const KorExtract::PageColorSpaceMap color_spaces = doc.get_page_color_space_map(page_index);
  const std::shared_ptr<const KorExtract::PageFormXObjectMap> forms =
      doc.get_page_form_xobject_map(page_index);
  const KorExtract::PageGeometry geometry = doc.get_page_geometry(page_index);
  const std::shared_ptr<const KorExtract::HiddenPropertyNames> hidden =
      KorExtract::page_hidden_property_names(doc, page_index);
  const std::shared_ptr<const KorExtract::GraphicsStateFonts> state_fonts =
      KorExtract::page_graphics_state_fonts(doc, page_index);
  const KorExtract::PageFontInkBoxes ink_boxes = KorExtract::page_font_ink_boxes(doc, page_index);

  // The call's own: a page with one huge line, or one that throws half way, leaves nothing
  // behind on the thread.
  KorExtract::KorTextExtractor extractor;
  const KorExtract::Rect& media = geometry.media_box;
  extractor.begin_page(media.x1 - media.x0, media.y1 - media.y0);
  // Glyphs wholly outside what a viewer shows are no page text; a page whose boxes leave
  // nothing visible keeps what lies on its media box rather than lose it all.
  const KorExtract::Rect visible = KorExtract::visible_box(geometry);
  KorExtract::KorPdfInterpreter::run(content, extractor,
                                     {.unicode_maps = unicode,
                                      .width_maps = widths,
                                      .code_bytes_map = code_bytes,
                                      .codespace_map = codespaces,
                                      .matrix_map = matrices,
                                      .vmetrics_map = vmetrics,
                                      .color_space_map = color_spaces,
                                      .forms = forms.get(),
                                      .page_clip = &visible,
                                      .hidden_properties = hidden.get(),
                                      .graphics_state_fonts = state_fonts.get(),
                                      .ink_boxes = &ink_boxes});
  ExtractedPage result;
  result.page = extractor.take_finished_page();
  result.geometry = geometry;
  return result;
}
