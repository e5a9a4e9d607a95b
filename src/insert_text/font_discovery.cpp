#include "insert_text/font_discovery.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

#include "insert_text/font_selection.h"
#include "insert_text/insert_limits.h"

namespace Korvane {
namespace fs = std::filesystem;

InsertionFontState& insertion_font_state() {
  // Never destroyed: the HarfBuzz fonts hold faces of HarfBuzz's own FreeType library, which
  // may already be gone when static objects are destroyed at exit.
  static InsertionFontState* state = new InsertionFontState();
  return *state;
}

std::vector<std::string> builtin_font_dirs() {
  const fs::path base(KORVANE_BUILTIN_FONTS_BASE_DIR);
  return {(base / "fonts").string(), (base / "korvane" / "fonts").string(), "fonts",
          (fs::path("korvane") / "fonts").string()};
}

namespace {

std::string lower_ascii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The whole file, or nothing when it cannot be read, is empty or exceeds the size bound.
std::vector<uint8_t> read_font_file(const fs::path& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size == 0 || size > kMaxFontFileBytes) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return {};
  }
  return bytes;
}

std::vector<uint8_t> face_coverage(FT_Face face) {
  std::vector<uint8_t> coverage(kCoverageSize, 0);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);  // else the face's current map is walked
  if (face->charmap == nullptr) return coverage;
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  for (size_t steps = 0; glyph != 0 && steps < kMaxCharmapWalk; ++steps) {
    if (code >= kCoverageSize) break;  // codes come in increasing order
    coverage[code] = 1;
    code = FT_Get_Next_Char(face, code, &glyph);
  }
  return coverage;
}

void load_font_file(const fs::path& path, FT_Library library) {
  std::vector<uint8_t> bytes = read_font_file(path);
  if (bytes.empty()) return;
  // OpenType with CFF outlines, even under a .ttf name.
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "OTTO")) return;
  FontSlot slot;
  slot.font_data = std::move(bytes);
  if (FT_New_Memory_Face(library, slot.font_data.data(),
                         static_cast<FT_Long>(slot.font_data.size()), 0, &slot.face) != 0) {
    slot.face = nullptr;
    return;
  }
  FT_Face face = slot.face;
  slot.family_name = face->family_name != nullptr ? face->family_name : "";
  const std::string family = lower_ascii(slot.family_name);
  const std::string file = lower_ascii(path.filename().string());
  slot.is_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
                 file.find("bold") != std::string::npos ||
                 family.find("bold") != std::string::npos;
  slot.is_italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                   file.find("italic") != std::string::npos ||
                   file.find("oblique") != std::string::npos ||
                   family.find("italic") != std::string::npos;
  slot.normalized_name = normalize_font_name(slot.family_name);
  slot.coverage = face_coverage(face);
  slot.shaping_font = make_shaping_font(face);
  if (slot.shaping_font == nullptr) return;
  insertion_font_state().font_slot_tables[slot.is_bold][slot.is_italic].push_back(
      std::move(slot));
}

bool any_font_loaded() {
  for (const auto& row : insertion_font_state().font_slot_tables) {
    for (const auto& table : row) {
      if (!table.empty()) return true;
    }
  }
  return false;
}

}  // namespace

void load_fonts_from_directory(const std::string& directory, FT_Library library) {
  const fs::path dir(directory);
  if (!fs::is_directory(dir)) return;  // a missing path is no error; others throw
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::error_code ec;
    // Follows symbolic links; a dangling link or an unreadable entry is passed over.
    if (!entry.is_regular_file(ec) || ec) continue;
    if (lower_ascii(entry.path().extension().string()) != ".ttf") continue;
    load_font_file(entry.path(), library);
  }
}

bool resolve_fonts(const std::string& fonts_dir) {
  InsertionFontState& state = insertion_font_state();
  if (state.cached_fonts_dir && *state.cached_fonts_dir == fonts_dir) {
    for_each_font_slot([](FontSlot& slot, int, int, size_t) { slot.reset_call_state(); });
    return true;
  }
  if (state.insertion_ft_library == nullptr &&
      FT_Init_FreeType(&state.insertion_ft_library) != 0) {
    state.insertion_ft_library = nullptr;
    return false;
  }
  for (auto& row : state.font_slot_tables) {
    for (auto& table : row) table.clear();
  }
  for (auto& row : state.font_coverage_tables) {
    for (auto& table : row) table.clear();
  }
  state.cached_fonts_dir.reset();

  if (!fonts_dir.empty()) load_fonts_from_directory(fonts_dir, state.insertion_ft_library);
  if (!any_font_loaded()) {
    for (const std::string& dir : builtin_font_dirs()) {
      if (!fs::is_directory(dir)) continue;
      load_fonts_from_directory(dir, state.insertion_ft_library);
      if (any_font_loaded()) break;
    }
  }
  if (!any_font_loaded()) {
    std::cerr << "No fonts found in user dir '" << fonts_dir
              << "' and no built-in fonts available." << std::endl;
    return false;
  }
  for (int bold = 0; bold < 2; ++bold) {
    for (int italic = 0; italic < 2; ++italic) {
      const auto& slots = state.font_slot_tables[bold][italic];
      auto& coverage = state.font_coverage_tables[bold][italic];
      coverage.resize(slots.size());
      for (size_t k = 0; k < slots.size(); ++k) coverage[k] = slots[k].coverage;
    }
  }
  state.cached_fonts_dir = fonts_dir;
  return true;
}

}  // namespace Korvane
