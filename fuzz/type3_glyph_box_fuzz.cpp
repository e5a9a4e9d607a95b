// Glyph procedures of arbitrary bytes through the Type3 glyph box readers: the declared box,
// and the ink, which follows the forms of a small document (one drawing another, one drawing
// itself through the other, an image). A box either gives is finite and ordered.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font_limits.h"
#include "fonts/type3_glyph_boxes.h"
#include "objects_pdf.h"
#include "pdf/document.h"

namespace {

std::vector<uint8_t> forms_pdf() {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 500 500] ";
  const std::string bodies[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< " + form + "/Resources << /XObject << /Fm2 4 0 R >> >> /Length 22 >>\nstream\n"
                     "0 0 900 900 re f /Fm2 Do\nendstream",
      "<< " + form + "/Matrix [2 0 0 2 1e30 0] /Resources << /XObject << /Fm1 3 0 R >> >> "
                     "/Length 7 >>\nstream\n/Fm1 Do\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 1 >>\nstream\n0\nendstream"};
  return objects_pdf({std::begin(bodies), std::end(bodies)});
}

void check(const KorExtract::Rect& box) {
  for (const float v : {box.x0, box.y0, box.x1, box.y1}) {
    if (!std::isfinite(v)) __builtin_trap();
  }
  if (box.x0 > box.x1 || box.y0 > box.y1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<KorExtract::KorPdfDocument> doc =
      KorExtract::KorPdfDocument::open_from_memory(forms_pdf());
  const std::vector<uint8_t> procedure(data, data + size);
  KorExtract::Rect box;
  if (KorExtract::type3_glyph_box(procedure, box)) check(box);
  if (!doc) return 0;
  const std::string font = "<< /Resources << /XObject << /Fm1 3 0 R /Fm2 4 0 R /Im 5 0 R >> >> >>";
  size_t bytes_left = KorExtract::kMaxType3GlyphProcedureBytes;
  if (KorExtract::type3_glyph_ink(*doc, font, procedure, bytes_left, box)) check(box);
  return 0;
}
