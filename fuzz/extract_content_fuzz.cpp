// Whole-page extraction of arbitrary content bytes: the interpreter with stand-in fonts, colour
// spaces and forms, into the text extractor, then page finishing and page text. No crash, hang
// or runaway memory. The bytes after the first "\n%%FORM\n" become a form named /X that may
// draw itself and /Y.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/pdf_interpreter.h"
#include "extract/text_extractor.h"
#include "fonts/color_space.h"
#include "support/glyph_recorder.h"

namespace {

korvane_test::StandInMaps base_maps() {
  korvane_test::StandInMaps maps;
  KorExtract::CodeToUnicodeMap ascii;
  for (int c = 0; c < 256; ++c) ascii[c] = {c};
  ascii['L'] = {'f', 'i'};
  ascii[0x05] = {0x05D0};
  ascii[0x06] = {0x0661};
  maps.set_unicode("F1", ascii);
  maps.set_widths("F1", {{-1, 0.5f}, {32, 0.25f}, {-2, 1}});
  maps.set_unicode("F2", {{0x0041, {'A'}}, {0x3042, {0x3042}}, {0xFEFF, {0xD800}}});
  maps.code_bytes["F2"] = 2;
  maps.set_codespaces("F2", {{2, 0, 0xFFFF}});
  maps.set_codespaces("F3", {{2, 0x8140, 0x9FFC}, {1, 0, 0x80}});
  maps.code_bytes["F3"] = 2;
  maps.code_bytes["F4"] = 9;
  maps.matrices["F1"] = {0.001f, 0, 0.0003f, 0.001f, 0, 0};
  KorExtract::KorFontVerticalMetrics vm;
  vm.ascent = 0;
  vm.descent = 5;
  maps.vmetrics["F3"] = vm;
  maps.color_spaces["CS0"] = KorExtract::resolve_color_space("DeviceCMYK", {}, {});
  return maps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const korvane_test::StandInMaps maps = base_maps();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string marker = "\n%%FORM\n";
  const size_t split = input.find(marker);
  const std::string page_text = input.substr(0, split);
  const std::string form_text =
      split == std::string::npos ? std::string("BT /F2 9 Tf <0041> Tj ET") :
                                   input.substr(split + marker.size());

  auto forms = std::make_shared<KorExtract::PageFormXObjectMap>();
  (*forms)["X"] = korvane_test::make_form(form_text, maps, forms);
  (*forms)["Y"] = korvane_test::make_form("q 2 0 0 2 0 0 cm /X Do Q", maps, forms);
  (*forms)["X"].matrix[4] = 3;

  const std::vector<uint8_t> content(page_text.begin(), page_text.end());
  const KorExtract::Rect media{612, 792, 0, 0};
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(612, 792);
  KorExtract::KorPdfInterpreter::run(content, extractor, maps.inputs(forms.get(), &media));
  const KorExtract::KorPage page = extractor.finish_page();
  (void)extractor.get_text(page);
  forms->clear();  // the forms name their own map
  return 0;
}
