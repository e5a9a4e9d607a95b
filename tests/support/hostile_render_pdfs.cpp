/*
 * Builds one-page PDFs whose content makes a renderer draw far more than the file size suggests.
 * Each builder writes its operators and any pattern, shading or font objects through one_page.
 * one_page wraps them in catalog 1, page tree 2, page 3 and deflated content stream 4, and ends
 * with a classic xref table. repeated supplies long runs of operators.
 */
#include "support/hostile_render_pdfs.h"

#include <string>

namespace korvane_test {

namespace {

// Catalog 1, pages 2, page 3 with the compressed content 4 and the given resources; the
// further objects are written as given.
Bytes one_page(const std::string& content, const std::string& resources,
               const std::vector<std::pair<int, std::string>>& objects = {},
               const std::vector<std::pair<int, std::pair<std::string, Bytes>>>& streams = {}) {
  // Extra objects and streams are added after objects 1 to 4, whose numbers are fixed, so callers
  // must use other numbers.
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources << " + resources + " >> >>");
  b.add_stream(4, "/Filter /FlateDecode", flate_encode(to_bytes(content)));
  for (const auto& [num, body] : objects) b.add_object(num, body);
  for (const auto& [num, stream] : streams) b.add_stream(num, stream.first, stream.second);
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  // A count of zero or below gives an empty string; the check keeps a negative count from turning
  // into a huge size_t reserve.
  out.reserve(piece.size() * static_cast<size_t>(times > 0 ? times : 0));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

Bytes hostile_tiling_cell(int cell, int step) {
  const std::string c = std::to_string(cell), s = std::to_string(step);
  // The page fill covers 612 × 792 with the cell pasted every step units. Cell 300 with step 1
  // means about 485,000 overlapping pastes of a 300-unit square.
  return one_page("/Pattern cs /P scn 0 0 612 792 re f", "/Pattern << /P 5 0 R >>", {},
                  {{5, {"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " +
                            c + " " + c + "] /XStep " + s + " /YStep " + s + " /Resources << >>",
                        to_bytes("0 0 1 rg 0 0 " + c + " " + c + " re f")}}});
}

Bytes hostile_nested_patterns(int depth) {
  // Cells of 2 units a step apart, each pattern filling the square 1 1 3 3: it covers one cell
  // across, so MuPDF draws the four it touches one by one rather than tiling them.
  std::vector<std::pair<int, std::pair<std::string, Bytes>>> patterns;
  // Patterns take the numbers 10 to 10 + depth - 1, each naming the next as /P. The innermost one
  // fills a 1 × 1 blue square.
  for (int level = 0; level < depth; ++level) {
    const int num = 10 + level;
    const bool innermost = level + 1 == depth;
    const std::string resources =
        innermost ? "<< >>" : "<< /Pattern << /P " + std::to_string(num + 1) + " 0 R >> >>";
    const std::string content =
        innermost ? "0 0 1 rg 0 0 1 1 re f" : "/Pattern cs /P scn 1 1 2 2 re f";
    patterns.push_back({num, {"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                              "/BBox [0 0 2 2] /XStep 2 /YStep 2 /Resources " + resources,
                              to_bytes(content)}});
  }
  // At the full depth of 12, the innermost cell is drawn 4^12 = 16,777,216 times.
  return one_page("/Pattern cs /P scn 1 1 2 2 re f", "/Pattern << /P 10 0 R >>", {}, patterns);
}

Bytes hostile_mesh_patches(int patches) {
  // Flag, the 12 control points of the page's edges (8-bit, scaled by /Decode) and 4 colours.
  static const unsigned char kEdges[12][2] = {{0, 0},     {0, 85},    {0, 170},   {0, 255},
                                              {85, 255},  {170, 255}, {255, 255}, {255, 170},
                                              {255, 85},  {255, 0},   {170, 0},   {85, 0}};
  Bytes data;
  // Each patch is 37 bytes: flag 0, 24 coordinate bytes, and 4 colours of 3 bytes. The full 30,000
  // patches make 1,110,000 bytes before deflating.
  for (int i = 0; i < patches; ++i) {
    data.push_back(0);
    for (const auto& point : kEdges) data.insert(data.end(), point, point + 2);
    for (int corner = 0; corner < 4; ++corner) {
      // The red component is the patch index cast to a byte, so it wraps every 256 patches.
      data.insert(data.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(60 * corner), 200});
    }
  }
  // /Decode maps coordinate bytes 0 to 255 onto 0 to 612 across and 0 to 792 up, and each colour
  // byte onto 0 to 1.
  return one_page("/S sh", "/Shading << /S 5 0 R >>", {},
                  {{5, {"/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1] "
                        "/Filter /FlateDecode",
                        flate_encode(data)}}});
}

// The TJ moves push the text position back one glyph width, so every glyph lands at the origin.
// The full 70,000 glyphs at size 900 make 560,000 bytes of "(M) 833 " before deflating, with the
// standard Helvetica and no embedded font.
Bytes hostile_large_glyphs(int glyphs, int size) {
  // Each M moved back by its width (833 thousandths of the size in Helvetica).
  return one_page("BT /F1 " + std::to_string(size) + " Tf 0 0 Td [" +
                      repeated("(M) 833 ", glyphs) + "] TJ ET",
                  "/Font << /F1 5 0 R >>",
                  {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
}

// Each call builds all four files in full.
std::vector<HostilePdf> hostile_render_pdfs_full_size() {
  return {
      {"render_tiling_cell", hostile_tiling_cell(300, 1)},
      {"render_nested_patterns", hostile_nested_patterns(12)},
      {"render_mesh_patches", hostile_mesh_patches(30000)},
      {"render_large_glyphs", hostile_large_glyphs(70000, 900)},
  };
}

}  // namespace korvane_test
