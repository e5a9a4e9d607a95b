#include "fonts/graphics_state_fonts.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "fonts/dict_entries.h"
#include "fonts/page_setup_memo.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace KorExtract {
namespace {

// [font size]: a reference to the font, then a number. The array may stand in an object of
// its own.
bool read_font_entry(KorPdfDocument& doc, const std::string& value, GraphicsStateFont& out) {
  std::string array = value;
  int array_id = 0;
  if (parse_obj_ref_text(value, array_id)) {
    if (array_id <= 0) return false;
    array = trim_whitespace(doc.read_shared_obj(array_id)->body);
  }
  const std::vector<std::string> items = tokenize_array_text(array);
  int id = 0;
  if (items.size() != 2 || !parse_obj_ref_text(items[0], id) || id <= 0) return false;
  float size = 0;
  if (!parse_float_strict(items[1], size)) return false;
  out.font_id = id;
  out.size = size;
  out.font_key = graphics_state_font_key(id);
  return true;
}

// The /Font entry of one graphics state dictionary, under the state's name. Most states set
// transparency or line styles only, and pages of drawings name hundreds: only the key is
// looked for, by its decoded name.
void add_state_font(KorPdfDocument& doc, const std::string& name, std::string_view state,
                    GraphicsStateFonts& fonts) {
  const std::optional<PdfDictEntry> font = find_dict_entry(state, "/Font");
  if (!font || !font->value.found()) return;
  GraphicsStateFont entry;
  if (read_font_entry(doc, std::string(font->value.text_in(state)), entry)) {
    fonts[name] = std::move(entry);
  }
}

}  // namespace

std::string graphics_state_font_key(int font_id) { return std::to_string(font_id) + " 0 R"; }

std::shared_ptr<const GraphicsStateFonts> read_graphics_state_fonts(KorPdfDocument& doc,
                                                                    const std::string& resources) {
  if (resources.empty() || find_dict_key(resources, "/ExtGState") == std::string::npos) {
    return nullptr;
  }
  const std::string states = doc.find_resource_dict(resources, "/ExtGState", false);
  if (states.empty()) return nullptr;
  // Each name's last entry: the state's object, or its dictionary written in place.
  std::map<std::string, PdfValue> named;
  for_each_dict_entry(states, [&](const PdfDictEntry& entry) {
    std::string name = decode_pdf_name(entry.raw_key(states));
    const PdfValue& value = entry.value;
    if ((value.kind == PdfValueKind::kReference && value.ref_num > 0) ||
        (value.kind == PdfValueKind::kDict && value.closed)) {
      named.insert_or_assign(std::move(name), value);
    } else {
      named.erase(name);
    }
    return true;
  });
  GraphicsStateFonts fonts;
  for (const auto& [name, value] : named) {
    if (value.kind == PdfValueKind::kReference) {
      add_state_font(doc, name, doc.read_shared_obj(value.ref_num)->dict, fonts);
    } else {
      add_state_font(doc, name, value.text_in(states), fonts);
    }
  }
  if (fonts.empty()) return nullptr;
  return std::make_shared<const GraphicsStateFonts>(std::move(fonts));
}

std::shared_ptr<const GraphicsStateFonts> page_graphics_state_fonts(KorPdfDocument& doc,
                                                                    int page_index) {
  return remembered(&PageSetupMemo::graphics_state_fonts, doc, page_index, [&] {
    return read_graphics_state_fonts(doc, doc.find_page_resources(page_index));
  });
}

}  // namespace KorExtract
