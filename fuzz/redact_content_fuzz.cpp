// The content rewriter over arbitrary bytes with stand-in fonts, forms, property lists and a few
// zones. The bytes after the first "\n%%FORM\n" become a form /X that may draw itself and /Y.
// No crash, hang or runaway memory; the work limits may refuse a page, which is reported, not
// fatal.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "redact/content_rewriter.h"
#include "support/glyph_recorder.h"

namespace {

korvane_test::StandInMaps base_maps() {
  korvane_test::StandInMaps maps;
  maps.set_widths("F1", {{-1, 0.5f}, {32, 0.25f}});
  maps.code_bytes["F2"] = 2;
  maps.set_codespaces("F2", {{2, 0, 0xFFFF}});
  maps.set_codespaces("F3", {{2, 0x8140, 0x9FFC}, {1, 0, 0x80}});
  maps.code_bytes["F3"] = 2;
  maps.code_bytes["F4"] = 9;
  KorExtract::KorFontVerticalMetrics vm;
  vm.ascent = 0;
  vm.descent = 5;
  maps.vmetrics["F3"] = vm;
  return maps;
}

// The page names /P1 and /P2; form 5 has resources of its own naming /P1, form 6 has none.
struct StandInPropertyLists : korvane::MarkedContentPropertyLists {
  std::optional<std::string> property_list(int form_id, const std::string& name) override {
    if (form_id == 6) return std::nullopt;
    if (form_id == 5) return name == "P1" ? "<</Alt (x) /E 3 0 R /MCID 1>>" : "";
    if (name == "P1") return std::string("<</ActualText (AB) /MCID 0>>");
    if (name == "P2") return std::string("<< /E <</ActualText (x)>> /Alt [(y)] >>");
    return std::string();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const korvane_test::StandInMaps maps = base_maps();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string marker = "\n%%FORM\n";
  const size_t split = input.find(marker);
  const std::string page_text = input.substr(0, split);
  const std::string form_text = split == std::string::npos
                                    ? std::string("BT /F2 9 Tf <0041> Tj ET")
                                    : input.substr(split + marker.size());
  auto forms = std::make_shared<KorExtract::PageFormXObjectMap>();
  (*forms)["X"] = korvane_test::make_form(form_text, maps, forms);
  (*forms)["X"].obj_id = 5;
  (*forms)["Y"] = korvane_test::make_form("q 2 0 0 2 0 0 cm /X Do Q", maps, forms);
  (*forms)["Y"].obj_id = 6;
  const std::vector<korvane::KorRedactZone> zones{{0, 0, 50, 50}, {100, -20, 400, 30},
                                                  {5, 5, 1, 1}};
  korvane::KorRedactedForms streams;
  StandInPropertyLists property_lists;
  try {
    korvane::redact_content_stream(reinterpret_cast<const uint8_t*>(page_text.data()),
                                   page_text.size(),
                                   {korvane::kRedactIdentity, zones, maps.widths, maps.code_bytes,
                                    maps.codespaces, maps.vmetrics, forms.get(), 0,
                                    &property_lists},
                                   streams);
  } catch (const std::runtime_error&) {
  }
  forms->clear();  // the forms name their own map
  return 0;
}
