// Fonts that a graphics state parameter dictionary sets: /ExtGState << /GS1 << /Font [4 0 R 12]
// >> >> and "/GS1 gs" select the font as Tf would. The font is named by reference, not by a
// resource name, so the per-page font maps hold it under a key of its own.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace KorExtract {

class KorPdfDocument;

struct GraphicsStateFont {
  std::string font_key;  // the font's key in the font maps
  int font_id = 0;       // font object number
  float size = 0;
};

// /ExtGState resource name (no slash) to the font its dictionary sets; entries without a usable
// /Font are left out.
using GraphicsStateFonts = std::unordered_map<std::string, GraphicsStateFont>;

// The font-map key of the font object font_id set through a graphics state: "4 0 R". It holds
// spaces, which a resource name never does, so it cannot hide a resource font.
std::string graphics_state_font_key(int font_id);

// The fonts that the /ExtGState entries of a resource dictionary set; null when none does.
std::shared_ptr<const GraphicsStateFonts> read_graphics_state_fonts(KorPdfDocument& doc,
                                                                    const std::string& resources);

// The same for the page's resources, found once while the page is set up.
std::shared_ptr<const GraphicsStateFonts> page_graphics_state_fonts(KorPdfDocument& doc,
                                                                    int page_index);

}  // namespace KorExtract
