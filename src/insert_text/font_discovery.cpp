#include "insert_text/font_discovery.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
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

// The slot of the font file, or null when it is no usable font.
std::unique_ptr<FontSlot> load_font_file(const FontFileKey& key, FT_Library library) {
  const fs::path path(key.path);
  std::vector<uint8_t> bytes = read_font_file(path);
  if (bytes.empty()) return nullptr;
  // OpenType with CFF outlines, even under a .ttf name.
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "OTTO")) return nullptr;
  auto slot = std::make_unique<FontSlot>();
  slot->font_data = std::move(bytes);
  if (FT_New_Memory_Face(library, slot->font_data.data(),
                         static_cast<FT_Long>(slot->font_data.size()), 0, &slot->face) != 0) {
    slot->face = nullptr;
    return nullptr;
  }
  FT_Face face = slot->face;
  slot->file = key;
  slot->family_name = face->family_name != nullptr ? face->family_name : "";
  const std::string family = lower_ascii(slot->family_name);
  const std::string file = lower_ascii(path.filename().string());
  slot->is_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
                  file.find("bold") != std::string::npos ||
                  family.find("bold") != std::string::npos;
  slot->is_italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                    file.find("italic") != std::string::npos ||
                    file.find("oblique") != std::string::npos ||
                    family.find("italic") != std::string::npos;
  slot->normalized_name = normalize_font_name(slot->family_name);
  slot->coverage = face_coverage(face);
  slot->shaping_font = make_shaping_font(face);
  if (slot->shaping_font == nullptr) return nullptr;
  return slot;
}

// The ".ttf" files directly inside directory (symbolic links followed), in the order the file
// system lists them. A missing directory has none; other file-system errors are thrown.
std::vector<FontFileKey> scan_font_files(const std::string& directory) {
  std::vector<FontFileKey> keys;
  const fs::path dir(directory);
  if (!fs::is_directory(dir)) return keys;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::error_code ec;
    // Follows symbolic links; a dangling link or an unreadable entry is passed over.
    if (!entry.is_regular_file(ec) || ec) continue;
    if (lower_ascii(entry.path().extension().string()) != ".ttf") continue;
    FontFileKey key;
    key.path = entry.path().string();
    key.size = fs::file_size(entry.path(), ec);
    if (ec) continue;
    const auto modified = fs::last_write_time(entry.path(), ec);
    if (ec) continue;
    key.modified = static_cast<int64_t>(modified.time_since_epoch().count());
    keys.push_back(std::move(key));
  }
  return keys;
}

void push_slot(FontSlot&& slot) {
  auto& table = insertion_font_state().font_slot_tables[slot.is_bold][slot.is_italic];
  table.push_back(std::move(slot));
}

// Moves every slot of the tables, with its coverage table entry, to the idle fonts and empties
// the tables. Copying the coverage tables again (1.1 MB a font) made going back to a directory
// of 12 fonts cost about 50 ms.
void deactivate_fonts(InsertionFontState& state) {
  for_each_font_slot([&](FontSlot& slot, int bold, int italic, size_t k) {
    FontFileKey key = slot.file;
    auto& known = state.idle_fonts[std::move(key)];
    known.slot = std::make_unique<FontSlot>(std::move(slot));
    auto& coverage = state.font_coverage_tables[bold][italic];
    if (k < coverage.size()) known.coverage_copy = std::move(coverage[k]);
    known.last_use = ++state.use_clock;
  });
  for (auto& row : state.font_slot_tables) {
    for (auto& table : row) table.clear();
  }
  for (auto& row : state.font_coverage_tables) {
    for (auto& table : row) table.clear();
  }
  state.active_files.clear();
  state.cached_fonts_dir.reset();
}

}  // namespace

void load_fonts_from_directory(const std::string& directory, FT_Library library) {
  for (const FontFileKey& key : scan_font_files(directory)) {
    if (std::unique_ptr<FontSlot> slot = load_font_file(key, library)) push_slot(std::move(*slot));
  }
}

void evict_idle_fonts(size_t max_bytes, size_t max_files) {
  InsertionFontState& state = insertion_font_state();
  size_t bytes = 0;
  auto held = [](const InsertionFontState::KnownFontFile& known) {
    return (known.slot ? known.slot->bytes() : 0) + known.coverage_copy.size();
  };
  for (const auto& [key, known] : state.idle_fonts) bytes += held(known);
  while (!state.idle_fonts.empty() && (bytes > max_bytes || state.idle_fonts.size() > max_files)) {
    auto oldest = state.idle_fonts.begin();
    for (auto it = state.idle_fonts.begin(); it != state.idle_fonts.end(); ++it) {
      if (it->second.last_use < oldest->second.last_use) oldest = it;
    }
    bytes -= held(oldest->second);
    state.idle_fonts.erase(oldest);
  }
}

bool resolve_fonts(const std::string& fonts_dir) {
  InsertionFontState& state = insertion_font_state();
  if (state.insertion_ft_library == nullptr &&
      FT_Init_FreeType(&state.insertion_ft_library) != 0) {
    state.insertion_ft_library = nullptr;
    return false;
  }
  std::set<FontFileKey> active_usable;
  for_each_font_slot([&](FontSlot& slot, int, int, size_t) { active_usable.insert(slot.file); });
  // Whether the file is a usable font; a file not seen before is loaded into the idle fonts.
  auto usable = [&](const FontFileKey& key) {
    if (active_usable.count(key) != 0) return true;
    auto found = state.idle_fonts.find(key);
    if (found == state.idle_fonts.end()) {
      found = state.idle_fonts.emplace(key, InsertionFontState::KnownFontFile{}).first;
      found->second.slot = load_font_file(key, state.insertion_ft_library);
    }
    found->second.last_use = ++state.use_clock;
    return found->second.slot != nullptr;
  };

  // The caller's directory, else the first built-in directory with a font.
  std::vector<FontFileKey> chosen;
  bool found = false;
  if (!fonts_dir.empty()) {
    chosen = scan_font_files(fonts_dir);
    for (const FontFileKey& key : chosen) found = usable(key) || found;
  }
  for (const std::string& dir : builtin_font_dirs()) {
    if (found) break;
    if (!fs::is_directory(dir)) continue;
    chosen = scan_font_files(dir);
    for (const FontFileKey& key : chosen) found = usable(key) || found;
  }
  if (!found) {
    deactivate_fonts(state);
    evict_idle_fonts(kMaxIdleFontBytes, kMaxIdleFontFiles);
    std::cerr << "No fonts found in user dir '" << fonts_dir
              << "' and no built-in fonts available." << std::endl;
    return false;
  }
  if (state.cached_fonts_dir && chosen == state.active_files) {
    for_each_font_slot([](FontSlot& slot, int, int, size_t) { slot.reset_call_state(); });
    state.cached_fonts_dir = fonts_dir;
    return true;
  }

  deactivate_fonts(state);
  for (const FontFileKey& key : chosen) {
    const auto known = state.idle_fonts.find(key);
    if (known == state.idle_fonts.end() || !known->second.slot) continue;
    FontSlot& slot = *known->second.slot;
    auto& coverage = state.font_coverage_tables[slot.is_bold][slot.is_italic];
    coverage.push_back(known->second.coverage_copy.empty()
                           ? slot.coverage
                           : std::move(known->second.coverage_copy));
    push_slot(std::move(slot));
    state.idle_fonts.erase(known);
  }
  evict_idle_fonts(kMaxIdleFontBytes, kMaxIdleFontFiles);
  state.active_files = std::move(chosen);
  state.cached_fonts_dir = fonts_dir;
  return true;
}

}  // namespace Korvane
