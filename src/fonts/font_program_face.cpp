/*
 * Opens a FreeType face for a font: from the embedded program the descriptor names when it parses,
 * else from a substitute chosen by the base name and, for drawn fonts, the descriptor's flags.
 * open_substitute_face tries the standard program built into the module first, then files on disk.
 * The caller owns the returned face and must keep `program` alive while a face opened from memory
 * is in use.
 */
#include "fonts/font_program_face.h"

#include "fonts/builtin_standard_fonts.h"
#include "fonts/font_streams.h"
#include "fonts/substitute_fonts.h"
#include "pdf/dict_text.h"

namespace KorExtract {

FT_Face open_font_program_face(KorPdfDocument& doc, FT_Library library,
                               const std::string& descriptor, const std::string& base_name,
                               std::vector<uint8_t>& program, std::string* source,
                               bool drawn) {
  // Cleared before any return, so the caller never keeps bytes from an earlier call.
  program.clear();
  int program_id = 0;
  FT_Face face = nullptr;
  if (library == nullptr) return nullptr;
  if (!descriptor.empty()) {
    // The first key with a positive reference ends the search, even when its stream is empty; that
    // case falls through to a substitute.
    for (const char* key : {"/FontFile2", "/FontFile", "/FontFile3"}) {
      const int id = KorPdfDocument::parse_ref_id_after_key(descriptor, key);
      if (id <= 0) continue;
      const auto stream_held = doc.read_shared_obj(id);
      const KorPdfObject& stream = *stream_held;
      if (stream.has_stream && !stream.stream.empty()) program = font_stream_content(doc, stream);
      program_id = id;
      break;
    }
    // FreeType reads a memory face from the caller's buffer without copying it, which is why
    // `program` must outlive the face.
    if (!program.empty() &&
        FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0,
                           &face) != 0) {
      face = nullptr;
    }
    if (face != nullptr && source != nullptr) *source = "object " + std::to_string(program_id);
  }
  if (face == nullptr) {
    // The bytes of an embedded program that did not open are dropped, because the substitute face
    // does not use them.
    program.clear();
    // Outside drawing, only the standard font that base_name names is tried, so a non-standard
    // name yields null.
    if (!drawn) return open_substitute_face(library, base_name, source);
    const double flags = descriptor.empty() ? 0 : find_number_after_key(descriptor, "/Flags", 0);
    // A /Flags value outside 0..0xFFFFFFFF, such as -4 or 1e12, becomes 0, so the conversion to
    // uint32_t stays defined.
    const uint32_t bits = flags >= 0 && flags <= 0xFFFFFFFF ? static_cast<uint32_t>(flags) : 0;
    face = open_substitute_face(
        library, substitute_standard_font(base_name, !descriptor.empty(), bits), source);
  }
  return face;
}

FT_Face open_substitute_face(FT_Library library, const std::string& base_name,
                             std::string* source) {
  if (library == nullptr) return nullptr;
  FT_Face face = nullptr;
  // A standard font (or an alias of one) is the program built into the module, whatever the
  // working directory holds; the files serve the other names, and a build without that program.
  const char* file = standard_font_file(base_name.data(), base_name.size());
  const FontProgramBytes builtin = builtin_standard_font(file);
  if (builtin.size > 0 &&
      FT_New_Memory_Face(library, builtin.data, static_cast<FT_Long>(builtin.size), 0, &face) == 0) {
    if (source != nullptr) *source = std::string("built-in ") + file;
    return face;
  }
  // Candidate files are tried in the order given, and the first that opens wins.
  for (const std::string& path : find_standard_font_files(base_name.data(), base_name.size())) {
    face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
      if (source != nullptr) *source = "file " + path;
      return face;
    }
  }
  return nullptr;
}

}  // namespace KorExtract
