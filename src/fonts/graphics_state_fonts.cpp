#include "fonts/graphics_state_fonts.h"

#include <map>
#include <vector>

#include "fonts/dict_entries.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"

namespace KorExtract {
namespace {

// A value written in place, or the text of the object a reference names.
std::string value_text(KorPdfDocument& doc, const std::string& value) {
  int id = 0;
  if (!parse_obj_ref_text(value, id)) return value;
  if (id <= 0) return {};
  const std::shared_ptr<const KorPdfObject> obj = doc.read_shared_obj(id);
  return obj->dict.empty() ? trim_whitespace(obj->body) : obj->dict;
}

// [font size]: a reference to the font, then a number.
bool read_font_entry(KorPdfDocument& doc, const std::string& value, GraphicsStateFont& out) {
  const std::vector<std::string> items = tokenize_array_text(value_text(doc, value));
  int id = 0;
  if (items.size() != 2 || !parse_obj_ref_text(items[0], id) || id <= 0) return false;
  float size = 0;
  if (!parse_float_strict(items[1], size)) return false;
  out.font_id = id;
  out.size = size;
  out.font_key = graphics_state_font_key(id);
  return true;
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
  GraphicsStateFonts fonts;
  for (const auto& [key, value] : parse_dict_entries(states)) {
    const std::string state = value_text(doc, value);
    // Most graphics states set transparency or line styles only: no /Font, no parse.
    if (state.find("/Font") == std::string::npos) continue;
    const std::map<std::string, std::string> entries = parse_dict_entries(state);
    const auto font = entries.find("Font");
    GraphicsStateFont entry;
    if (font == entries.end() || !read_font_entry(doc, font->second, entry)) continue;
    fonts[key] = std::move(entry);
  }
  if (fonts.empty()) return nullptr;
  return std::make_shared<const GraphicsStateFonts>(std::move(fonts));
}

std::shared_ptr<const GraphicsStateFonts> page_graphics_state_fonts(KorPdfDocument& doc,
                                                                    int page_index) {
  return read_graphics_state_fonts(doc, doc.find_page_resources(page_index));
}

}  // namespace KorExtract
