/*
 * Gives each font's glyph ink boxes, read lazily in blocks of kInkBoxBlockCodes consecutive codes.
 * FontInkBoxes::block returns a stored block or reads one. Type3 glyphs are read by running their
 * procedures; other fonts are read by opening their program with FreeType and taking each glyph's
 * outline control box, after the code-to-glyph step of a composite or simple font. Read blocks are
 * stored until the document's block budget is spent. InkBoxReader holds the blocks one call has
 * touched and tries the last one first, so a run of codes in one block skips the search. Codes
 * without a box hold kNoBox, which box() reports as false.
 */
#include "fonts/glyph_ink_boxes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <ft2build.h>
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include "fonts/code_to_unicode_maps.h"
#include "fonts/display_matrix.h"
#include "fonts/encoding_cids.h"
#include "fonts/font_dict.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_face.h"
#include "fonts/font_program_glyphs.h"
#include "fonts/font_program_unicode.h"
#include "fonts/font_streams.h"
#include "fonts/freetype_library.h"
#include "fonts/resource_frame.h"
#include "fonts/type3_fonts.h"
#include "fonts/type3_glyph_boxes.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/short_lock.h"

namespace KorExtract {
namespace {

// Its x0 > x1, so is_box rejects it: it marks a code with no box.
constexpr Rect kNoBox{1, 1, 0, 0};

// A zero-width or zero-height box still counts.
bool is_box(const Rect& r) { return r.x0 <= r.x1 && r.y0 <= r.y1; }

bool is_finite_box(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) &&
         std::isfinite(r.y1);
}

// The control box of the glyph's outline in em: it holds all the ink, and is cheaper than the
// exact box.
Rect outline_box(FT_Face face, FT_UInt glyph) {
  // Glyph 0 and indices past num_glyphs have no box; the range check is skipped when num_glyphs is
  // not positive.
  if (glyph == 0 || (face->num_glyphs > 0 && glyph >= static_cast<FT_UInt>(face->num_glyphs))) {
    return kNoBox;
  }
  // Loaded unscaled and unhinted, so the outline is in font units; bitmaps are refused so that an
  // outline is loaded.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    return kNoBox;
  }
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0) return kNoBox;
  FT_BBox cbox;
  FT_Outline_Get_CBox(&slot->outline, &cbox);
  // Converts font units to em: xMax 1024 in a 2048-unit em gives 0.5. A zero unitsPerEm is taken
  // as 1000.
  const double upem = face->units_per_EM != 0 ? face->units_per_EM : 1000;
  const Rect box{static_cast<float>(cbox.xMin / upem), static_cast<float>(cbox.yMin / upem),
                 static_cast<float>(cbox.xMax / upem), static_cast<float>(cbox.yMax / upem)};
  return is_finite_box(box) ? box : kNoBox;
}

// A composite font's CID of a code: the code itself unless its /Encoding CMap says otherwise
// (a code the CMap leaves out shows CID 0).
uint32_t code_cid(const EncodingCids* cids, uint32_t code) {
  if (cids == nullptr) return code;
  // pairs must be sorted by code. With pairs (0x20, 1) and (0x41, 34), code 0x41 gives CID 34 and
  // code 0x42 gives 0.
  const auto it = std::lower_bound(cids->pairs.begin(), cids->pairs.end(),
                                   std::make_pair(code, uint32_t{0}));
  return it != cids->pairs.end() && it->first == code ? it->second : 0;
}

void read_composite_boxes(KorPdfDocument& doc, const KorPdfObject& font, FT_Face face,
                          uint32_t first, std::array<Rect, kInkBoxBlockCodes>& block) {
  using Kind = FontProgramCodes::Kind;
  const FontProgramCodes codes = composite_font_codes(doc, font);
  // Without program codes the block stays all kNoBox.
  if (codes.kind == Kind::none) return;
  const std::shared_ptr<const EncodingCids> cids = font_encoding_cids(doc, font.dict);
  // Slot k holds code first + k; a CID past the CIDToGID table leaves glyph 0, which has no box.
  for (uint32_t k = 0; k < block.size(); ++k) {
    const uint32_t cid = code_cid(cids.get(), first + k);
    FT_UInt glyph = 0;
    if (codes.kind == Kind::identity) {
      glyph = cid;
    } else if (cid < codes.cid_to_gid.size()) {
      glyph = codes.cid_to_gid[cid];
    }
    block[k] = outline_box(face, glyph);
  }
}

// Whether a renderer reaches a simple font's glyphs as a TrueType font's: by its one table and
// its encoding's names, symbolic when the descriptor says so and does not say non-symbolic too.
bool drawn_as_truetype(const KorPdfObject& font, FT_Face face, const std::string& descriptor,
                       bool& symbolic) {
  const char* format = FT_Get_Font_Format(face);
  if (format == nullptr || std::string(format) != "TrueType" ||
      find_name_after_key(font.dict, "/Subtype") != "TrueType") {
    return false;
  }
  const double flags = find_number_after_key(descriptor, "/Flags", 0);
  // Flags outside the 32-bit range count as none; 4 is the Symbolic bit and 32 the Nonsymbolic
  // bit.
  const uint32_t bits = flags >= 0 && flags <= 0xFFFFFFFF ? static_cast<uint32_t>(flags) : 0;
  symbolic = (bits & 4) != 0 && (bits & 32) == 0;
  return true;
}

void read_simple_boxes(KorPdfDocument& doc, const KorPdfObject& font, FT_Face face,
                       const std::string& descriptor, std::array<Rect, kInkBoxBlockCodes>& block) {
  bool symbolic = false;
  if (drawn_as_truetype(font, face, descriptor, symbolic)) {
    const std::array<FT_UInt, 256> glyphs =
        truetype_drawn_glyphs(face, symbolic, font_encoding_glyph_names(doc, font.dict));
    for (size_t code = 0; code < block.size(); ++code) block[code] = outline_box(face, glyphs[code]);
    return;
  }
  const std::map<int, std::string> names = font_differences_names(doc, font.dict);
  for (int code = 0; code < static_cast<int>(block.size()); ++code) {
    const auto named = names.find(code);
    // Other simple fonts are read code by code, with the code's Differences name when it has one.
    block[static_cast<size_t>(code)] =
        outline_box(face, simple_font_glyph(face, code, named == names.end() ? nullptr
                                                                           : &named->second));
  }
}

// A Type3 glyph's box is what its procedure draws, through the font matrix.
void read_type3_boxes(KorPdfDocument& doc, const KorPdfObject& font,
                      std::array<Rect, kInkBoxBlockCodes>& block) {
  // The default matrix maps 1000 glyph units to one text unit; read_font_matrix may replace it.
  FontMatrix m{0.001f, 0, 0, 0.001f, 0, 0};
  read_font_matrix(doc, font, m);
  const DisplayMatrix to_text{m[0], m[1], m[2], m[3], m[4], m[5]};
  const std::map<std::string, int> procedures = type3_glyph_procedures(doc, font.dict);
  // One byte budget is shared by every procedure of the block. Codes are visited in ascending
  // order, and once a procedure is larger than what is left, the remaining codes get no box.
  size_t bytes_left = kMaxType3GlyphProcedureBytes;
  for (const auto& [code, name] : font_differences_names(doc, font.dict)) {
    if (code < 0 || code >= static_cast<int>(block.size())) continue;
    const auto found = procedures.find(name);
    if (found == procedures.end()) continue;
    const std::shared_ptr<const KorPdfObject> procedure = doc.read_shared_obj(found->second);
    if (!procedure->has_stream || procedure->stream.empty()) continue;
    const std::vector<uint8_t> content = font_stream_content(doc, *procedure);
    if (content.size() > bytes_left) break;
    bytes_left -= content.size();
    Rect glyph;
    if (!type3_glyph_ink(doc, font.dict, content, bytes_left, glyph)) continue;
    const Rect box = transform_rect(glyph, to_text);
    if (is_finite_box(box)) block[static_cast<size_t>(code)] = box;
  }
}

}  // namespace

std::shared_ptr<const FontInkBoxes::Block> FontInkBoxes::block(uint32_t first) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = blocks_.find(first);
    if (it != blocks_.end()) return it->second;
  }
  // Read without the lock: a program is decoded and opened. Two threads may read one block at
  // once; the first stored is kept.
  auto read = std::make_shared<const Block>(read_block(first));
  {
    // The document mutex is taken and released before the block lock is taken again, so the two
    // are never held together.
    const auto lock = lock_briefly(doc_->mutex);
    size_t& kept = derived_value_caches(*doc_).ink_box_blocks;
    // When the budget is spent, the block is returned but not stored, so the next request reads it
    // again.
    if (kept >= kMaxInkBoxBlocksPerDocument) return read;
    ++kept;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace keeps an entry that another thread stored meanwhile, and that entry is the one
  // returned.
  return blocks_.emplace(first, std::move(read)).first->second;
}

bool InkBoxReader::box(const FontInkBoxes& font, int code, Rect& out) {
  const uint32_t value = static_cast<uint32_t>(code);
  // The block start is the code rounded down to a multiple of kInkBoxBlockCodes; a negative code
  // wraps to a large unsigned value.
  const uint32_t first = value - value % kInkBoxBlockCodes;
  // Fonts are compared by address, so each font must outlive this reader.
  const auto holds = [&](const Held& h) { return h.font == &font && h.first == first; };
  if (last_ >= held_.size() || !holds(held_[last_])) {
    const auto it = std::find_if(held_.begin(), held_.end(), holds);
    if (it != held_.end()) {
      last_ = static_cast<size_t>(it - held_.begin());
    } else {
      // At most kMaxInkBoxBlocksPerCall blocks are held; a code in any further block gets no box.
      if (held_.size() >= kMaxInkBoxBlocksPerCall) return false;
      held_.push_back(Held{&font, first, font.block(first)});
      last_ = held_.size() - 1;
    }
  }
  const Rect& found = (*held_[last_].block)[value - first];
  if (!is_box(found)) return false;
  out = found;
  return true;
}

FontInkBoxes::Block FontInkBoxes::read_block(uint32_t first) const {
  Block block;
  block.fill(kNoBox);
  KorPdfDocument& doc = *doc_;
  const std::shared_ptr<const KorPdfObject> font = doc.read_shared_obj(font_id_);
  const bool composite = is_type0_font(font->dict);
  // A simple font is read only into the block that starts at 0; any other block stays all kNoBox.
  if (!composite && first != 0) return block;
  if (is_type3_font_subtype(find_name_after_key(font->dict, "/Subtype"))) {
    read_type3_boxes(doc, *font, block);
    return block;
  }
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return block;
  std::string descriptor;
  doc.resolve_font_descriptor_dict(*font, descriptor);
  const FontProgramFace program(doc, library, descriptor, font_program_base_name(doc, *font),
                                true);
  // With no program and no substitute, every code stays without a box.
  if (program.face == nullptr) return block;
  if (!composite) {
    read_simple_boxes(doc, *font, program.face, descriptor, block);
  } else if (!program.is_substitute()) {
    // A substitute's glyph numbers are not the missing program's.
    read_composite_boxes(doc, *font, program.face, first, block);
  }
  return block;
}

PageFontInkBoxes font_ink_boxes(KorPdfDocument& doc, const std::map<std::string, int>& refs) {
  return page_font_values(doc, derived_value_caches(doc).font_ink_box_cache, refs,
                          [&doc](const std::string&, int font_id) {
                            return std::make_shared<const FontInkBoxes>(doc, font_id);
                          });
}

PageFontInkBoxes page_font_ink_boxes(KorPdfDocument& doc, int page_index) {
  return font_ink_boxes(doc, page_resource_refs(doc, page_index, "/Font"));
}

}  // namespace KorExtract
