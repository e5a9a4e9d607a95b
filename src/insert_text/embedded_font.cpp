/*
 * Builds the PDF objects that embed a whole font file as a Type0 font with Identity-H encoding,
 * and provides the stream compression and hex glyph strings that text drawing uses.
 * make_embedded_font_parts does the costly work once per font: it compresses the program, measures
 * every glyph through FreeType and builds the ToUnicode CMap. write_embedded_font_objects turns
 * those parts into five numbered object texts that refer to one another by number.
 * compress_stream_data falls back to the raw bytes when zlib fails. StreamCompressor also keeps
 * the raw bytes when zlib fails to start, but throws from finish when zlib fails after it has
 * started.
 */
#include "insert_text/embedded_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "pdf/deflate.h"

namespace Korvane {
namespace {

// The CMap prologue and epilogue that wrap the bfrange blocks; the codespace <0000> <FFFF> is the
// two-byte code space of Identity-H.
constexpr const char* kCMapHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n"
    "<< /Registry (Adobe)\n   /Ordering (UCS)\n   /Supplement 0\n>> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
    "<0000> <FFFF>\nendcodespacerange\n";
constexpr const char* kCMapTrailer =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
// Entries per beginbfrange block, so that no block holds more than 100 entries.
constexpr size_t kBfrangeBlock = 100;

void append_bytes(std::string& out, const std::vector<uint8_t>& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// " /Filter /FlateDecode" only when the data really are compressed.
std::string stream_object(int number, const StreamData& data, const std::string& extra_entries) {
  std::string text;
  // A font program is hundreds of kilobytes: copied once, not again at each growth.
  text.reserve(data.bytes.size() + extra_entries.size() + 96);
  text += std::to_string(number) + " 0 obj\n<<";
  if (data.deflated) text += " /Filter /FlateDecode";
  // /Length is the size of the bytes as written, compressed or not; extra_entries must start with
  // a space, as both callers' strings do.
  text += " /Length " + std::to_string(data.bytes.size()) + extra_entries + " >>\nstream\n";
  append_bytes(text, data.bytes);
  text += "\nendstream\nendobj\n";
  return text;
}

int scaled_metric(long value, float scale) {
  const float v = static_cast<float>(value) * scale;
  // Truncates toward zero, so a descender of -434 units in a 2048-unit em gives -211.9 and then
  // -211, not -212.
  return static_cast<int>(std::trunc(v));
}

std::string widths_array(FT_Face face, float scale) {
  const long count = face->num_glyphs;
  std::string w = "[ ";
  // Widths go out in runs of at most 1000 glyphs, each written as "start [ w w ... ]", so 2500
  // glyphs give runs starting at 0, 1000 and 2000.
  for (long start = 0; start < count; start += 1000) {
    w += std::to_string(start) + " [ ";
    const long end = std::min(start + 1000, count);
    for (long g = start; g < end; ++g) {
      int width = 1000;  // the /DW default for a glyph FreeType cannot load
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) ==
          0) {
        // The glyph is loaded unscaled, so its advance is in font units; with 2048 units per em
        // the scale is about 0.488, and an advance of 1229 becomes 600.
        width = static_cast<int>(
            std::lround(static_cast<float>(face->glyph->metrics.horiAdvance) * scale));
      }
      w += std::to_string(width) + " ";
      // A line break after every 20 widths keeps the array's lines short.
      if (g % 20 == 19) w += "\n";
    }
    w += "] \n";
  }
  w += "]";
  return w;
}

std::string to_unicode_cmap(FT_Face face) {
  std::map<FT_UInt, FT_ULong> unicode_of_glyph;
  // Without a Unicode charmap the map stays empty, and the CMap gets only its header and trailer
  // with no bfrange block.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    FT_UInt glyph = 0;
    FT_ULong code = FT_Get_First_Char(face, &glyph);
    // FreeType reports glyph 0 when no code is left, which ends the walk.
    while (glyph != 0) {
      if (code <= 0xFFFF) unicode_of_glyph[glyph] = code;  // the walk rises: highest wins
      const FT_ULong next = FT_Get_Next_Char(face, code, &glyph);
      if (next <= code) break;  // a damaged table must not walk forever
      code = next;
    }
  }
  std::string cmap = kCMapHeader;
  char line[64];
  size_t written = 0;
  for (auto it = unicode_of_glyph.begin(); it != unicode_of_glyph.end();) {
    // Block sizes are taken from what remains: 250 glyphs give blocks of 100, 100 and 50. The
    // inner loop advances the same iterator that the outer loop tests.
    const size_t block = std::min(kBfrangeBlock, unicode_of_glyph.size() - written);
    cmap += std::to_string(block) + " beginbfrange\n";
    for (size_t i = 0; i < block; ++i, ++it) {
      // Each entry maps one glyph id, which is also the CID, to one Unicode code as a range whose
      // start and end are equal.
      std::snprintf(line, sizeof line, "<%04X> <%04X> <%04lX>\n", it->first, it->first,
                    static_cast<unsigned long>(it->second));
      cmap += line;
    }
    written += block;
    cmap += "endbfrange\n";
  }
  cmap += kCMapTrailer;
  return cmap;
}

}  // namespace

StreamData compress_stream_data(const std::vector<uint8_t>& input) {
  return compress_stream_data(input.data(), input.size());
}

StreamData compress_stream_data(const uint8_t* data, size_t size) {
  StreamData out;
  // An empty input needs no compression.
  if (size == 0) return out;
  try {
    out.bytes = KorExtract::deflate_bytes(data, size, KorExtract::kDeflateDefaultLevel);
    out.deflated = true;
  } catch (const KorExtract::DeflateError&) {
    out.bytes.assign(data, data + size);
  }
  return out;
}

struct StreamCompressor::State {
  std::optional<KorExtract::Deflater> deflater;  // none when zlib did not start
  bool failed = false;                           // zlib stopped midway
  // Counts the bytes passed to add, including those dropped after a failure, so that finish can
  // tell no data apart from failed data.
  size_t added = 0;
  std::vector<uint8_t> pieces;  // the pieces as they are, when zlib did not start
};

StreamCompressor::StreamCompressor() : state_(std::make_unique<State>()) {
  try {
    // When the deflater cannot start, add keeps every piece and finish returns them uncompressed.
    state_->deflater.emplace(KorExtract::kDeflateDefaultLevel);
  } catch (const KorExtract::DeflateError&) {
    // The pieces are kept and written as they are.
  }
}

StreamCompressor::~StreamCompressor() = default;

void StreamCompressor::add(const char* data, size_t size) {
  if (size == 0) return;
  state_->added += size;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  if (!state_->deflater) {
    state_->pieces.insert(state_->pieces.end(), bytes, bytes + size);
    return;
  }
  // Once zlib has failed, later pieces are dropped, since finish will throw anyway.
  if (state_->failed) return;
  try {
    state_->deflater->add(bytes, size);
  } catch (const KorExtract::DeflateError&) {
    state_->failed = true;
  }
}

StreamData StreamCompressor::finish() {
  StreamData result;
  // With nothing added, the result is empty and not deflated, as compress_stream_data gives for
  // empty input.
  if (state_->added == 0) return result;
  if (!state_->deflater) {
    result.bytes = std::move(state_->pieces);
    return result;
  }
  if (!state_->failed) {
    try {
      result.bytes = state_->deflater->finish();
      result.deflated = true;
      return result;
    } catch (const KorExtract::DeflateError&) {
      state_->failed = true;
    }
  }
  // The pieces are not kept, so a stream that zlib gave up midway cannot be written.
  throw std::runtime_error("content could not be compressed");
}

std::string create_hex_string_single(uint32_t glyph_id) {
  // Written for every glyph drawn: digits by hand rather than through the formatter.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[12];
  size_t n = 0;
  text[n++] = '<';
  for (int shift = 28; shift >= 0; shift -= 4) {
    const uint32_t digit = (glyph_id >> shift) & 0xF;
    // Leading zeros are skipped only in the upper four nibbles, and n > 1 keeps inner zeros once a
    // digit is written. So 0x1A gives <001A> and 0x12345 gives <12345>; the buffer holds '<',
    // eight digits and '>'.
    if (digit != 0 || n > 1 || shift < 16) text[n++] = kDigits[digit];
  }
  text[n++] = '>';
  return std::string(text, n);
}

std::string create_hex_string(const std::vector<uint32_t>& glyph_ids) {
  std::string out = "<";
  char digits[16];
  for (uint32_t id : glyph_ids) {
    // Each id takes four digits when it is below 0x10000, so {1, 0x1A} gives <0001001A>.
    std::snprintf(digits, sizeof digits, "%04X", id);
    out += digits;
  }
  out += ">";
  return out;
}

size_t EmbeddedFontParts::bytes() const {
  // Sums the stored bytes of the program, the /W text and the ToUnicode stream.
  return program.bytes.size() + widths.size() + to_unicode.bytes.size();
}

EmbeddedFontParts make_embedded_font_parts(const std::vector<uint8_t>& font_bytes, FT_Face face) {
  EmbeddedFontParts parts;
  // The OpenType tag OTTO at the start marks CFF outlines. These are embedded as /FontFile3 with
  // /Subtype /OpenType under a CIDFontType0.
  parts.cff = font_bytes.size() >= 4 && std::equal(font_bytes.begin(), font_bytes.begin() + 4,
                                                   "OTTO");
  parts.program = compress_stream_data(font_bytes);
  parts.program_size = font_bytes.size();
  // Font units are scaled to thousandths of an em; a face that reports 0 units per em is taken as
  // already in thousandths.
  const float scale = face->units_per_EM == 0 ? 1.0f : 1000.0f / face->units_per_EM;
  parts.x_min = scaled_metric(face->bbox.xMin, scale);
  parts.y_min = scaled_metric(face->bbox.yMin, scale);
  parts.x_max = scaled_metric(face->bbox.xMax, scale);
  parts.y_max = scaled_metric(face->bbox.yMax, scale);
  parts.ascent = scaled_metric(face->ascender, scale);
  parts.descent = scaled_metric(face->descender, scale);
  // widths_array loads each glyph and to_unicode_cmap selects the Unicode charmap, so on return
  // the face's glyph slot and charmap have changed.
  parts.widths = widths_array(face, scale);
  const std::string cmap = to_unicode_cmap(face);
  parts.to_unicode =
      compress_stream_data(reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size());
  return parts;
}

EmbeddedFontObjects write_embedded_font_objects(const std::vector<uint8_t>& font_bytes,
                                                int first_object_number, FT_Face face,
                                                const std::string& base_font) {
  return write_embedded_font_objects(make_embedded_font_parts(font_bytes, face),
                                     first_object_number, base_font);
}

EmbeddedFontObjects write_embedded_font_objects(const EmbeddedFontParts& parts,
                                                int first_object_number,
                                                const std::string& base_font) {
  const int n = first_object_number;
  const bool cff = parts.cff;
  EmbeddedFontObjects result;
  result.resource_name = "/" + base_font;

  // A TrueType program carries /Length1, its uncompressed size; a CFF program declares its kind
  // with /Subtype instead.
  const std::string program_entries =
      cff ? std::string(" /Subtype /OpenType") : " /Length1 " + std::to_string(parts.program_size);
  result.objects[n] = stream_object(n, parts.program, program_entries);

  // The descriptor points to object n as its font file; its box, ascent and descent are the
  // per-1000 values from make_embedded_font_parts.
  result.objects[n + 1] =
      std::to_string(n + 1) + " 0 obj\n<< /Type /FontDescriptor /FontName /" + base_font +
      " /Flags 32 /FontBBox [" + std::to_string(parts.x_min) + " " + std::to_string(parts.y_min) +
      " " + std::to_string(parts.x_max) + " " + std::to_string(parts.y_max) +
      "] /ItalicAngle 0 /Ascent " + std::to_string(parts.ascent) + " /Descent " +
      std::to_string(parts.descent) + " /CapHeight " + std::to_string(parts.ascent) +
      " /StemV 80 " + (cff ? "/FontFile3 " : "/FontFile2 ") + std::to_string(n) +
      " 0 R >>\nendobj\n";

  // /DW 1000 is the width of any CID left out of /W, the same value widths_array writes for a
  // glyph FreeType could not load. Only the TrueType CIDFont gets /CIDToGIDMap /Identity, which
  // makes each CID the glyph index.
  result.objects[n + 2] =
      std::to_string(n + 2) + " 0 obj\n<< /Type /Font /Subtype " +
      (cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont /" + base_font +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
      "/FontDescriptor " + std::to_string(n + 1) + " 0 R /DW 1000 /W " + parts.widths +
      (cff ? "" : " /CIDToGIDMap /Identity") + " >>\nendobj\n";

  result.objects[n + 3] = stream_object(n + 3, parts.to_unicode, "");

  // Pages name this Type0 font. Identity-H reads each two-byte code of a shown string as a CID,
  // and it refers to the CIDFont and the ToUnicode stream by their numbers.
  result.objects[n + 4] = std::to_string(n + 4) +
                          " 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /" + base_font +
                          "-Identity-H /Encoding /Identity-H /DescendantFonts [" +
                          std::to_string(n + 2) + " 0 R] /ToUnicode " + std::to_string(n + 3) +
                          " 0 R >>\nendobj\n";
  return result;
}

}  // namespace Korvane
