// A TrueType font embedded whole as a Type0 font over a CIDFontType2 (glyph ids as CIDs),
// with its descriptor, font program and a ToUnicode CMap; and the stream writers that text
// insertion shares.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "insert_text/export.h"

namespace Korvane {

struct EmbeddedFontObjects {
  std::string resource_name;          // "/" + BaseFont
  std::map<int, std::string> objects;  // numbers N..N+4, complete object texts
};

// Stream data as written: compressed at zlib's default level when zlib could compress it, else
// the input as it is.
struct StreamData {
  std::vector<uint8_t> bytes;
  bool deflated = false;
};
StreamData compress_stream_data(const std::vector<uint8_t>& input);
StreamData compress_stream_data(const uint8_t* data, size_t size);

// The same for data that arrives in pieces, so that a long text's content never has to be held
// whole before it is compressed.
class StreamCompressor {
 public:
  StreamCompressor();
  ~StreamCompressor();
  StreamCompressor(const StreamCompressor&) = delete;
  StreamCompressor& operator=(const StreamCompressor&) = delete;
  void add(const char* data, size_t size);
  // What compress_stream_data gives for all the pieces together; call once.
  StreamData finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the objects of an embedded font hold that depends on the font alone, not on object
// numbers or names: made once per font and kept with it, since compressing the program and
// measuring every glyph cost far more than writing the objects.
struct EmbeddedFontParts {
  StreamData program;
  size_t program_size = 0;  // uncompressed, for /Length1
  bool cff = false;
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0, ascent = 0, descent = 0;  // per 1000 em
  std::string widths;       // the /W array
  StreamData to_unicode;
  size_t bytes() const;     // memory held
};

// face reads the same bytes as font_bytes; its selected charmap and glyph slot change.
EmbeddedFontParts make_embedded_font_parts(const std::vector<uint8_t>& font_bytes, FT_Face face);

// Objects N (font program), N+1 (descriptor), N+2 (CIDFont), N+3 (ToUnicode), N+4 (Type0
// font, the one pages name).
EmbeddedFontObjects write_embedded_font_objects(const EmbeddedFontParts& parts,
                                                int first_object_number,
                                                const std::string& base_font);
EmbeddedFontObjects write_embedded_font_objects(const std::vector<uint8_t>& font_bytes,
                                                int first_object_number, FT_Face face,
                                                const std::string& base_font);

// "<" + the id as at least four upper-case hexadecimal digits + ">".
KORVANE_EXPORT std::string create_hex_string_single(uint32_t glyph_id);
// "<" + every id as at least four digits + ">".
KORVANE_EXPORT std::string create_hex_string(const std::vector<uint32_t>& glyph_ids);

}  // namespace Korvane
