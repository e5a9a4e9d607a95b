// The fonts of text insertion: found on disk, loaded once per font directory and kept for the
// process in four style tables, indexed [bold][italic].
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "insert_text/font_slot.h"

namespace Korvane {

template <class T>
using StyleTables = std::array<std::array<T, 2>, 2>;

// Process-wide; everything but shaping_mutex is guarded by font_mutex, which an insertion
// call holds from its start to its end.
struct InsertionFontState {
  StyleTables<std::vector<FontSlot>> font_slot_tables;
  // Copies of the slots' coverage, index for index; font choice reads these.
  StyleTables<std::vector<std::vector<uint8_t>>> font_coverage_tables;
  std::optional<std::string> cached_fonts_dir;  // set only after a successful load
  std::vector<FontFileKey> active_files;        // what the tables were resolved from, in order
  // Files seen before and not in the tables now: their loaded fonts (null for a file that is no
  // usable font) with the tick of their last use, bounded by kMaxIdleFontBytes and
  // kMaxIdleFontFiles.
  struct KnownFontFile {
    std::unique_ptr<FontSlot> slot;
    std::vector<uint8_t> coverage_copy;  // its coverage table entry, kept to come back with it
    uint64_t last_use = 0;
  };
  std::map<FontFileKey, KnownFontFile> idle_fonts;
  uint64_t use_clock = 0;
  FT_Library insertion_ft_library = nullptr;    // made on first need, never released
  std::mutex font_mutex;
  // Faces and HarfBuzz fonts of the slots are shared by the page workers of a call, and a
  // FreeType face serves one thread at a time.
  std::mutex shaping_mutex;
};

InsertionFontState& insertion_font_state();

// Calls visit(slot, bold, italic, index) for every slot in the order [0][0], [0][1], [1][0],
// [1][1].
template <class Visit>
void for_each_font_slot(Visit&& visit) {
  auto& tables = insertion_font_state().font_slot_tables;
  for (int bold = 0; bold < 2; ++bold) {
    for (int italic = 0; italic < 2; ++italic) {
      auto& table = tables[bold][italic];
      for (size_t k = 0; k < table.size(); ++k) visit(table[k], bold, italic, k);
    }
  }
}

// The built-in font directories, tried in order when the caller's directory gives no font:
// <source root>/fonts, <source root>/korvane/fonts, then fonts and korvane/fonts in the
// working directory.
std::vector<std::string> builtin_font_dirs();

// Appends a slot to the tables for every usable ".ttf" file directly inside directory
// (symbolic links followed). Unreadable, empty, oversized, CFF-flavoured or unparsable files
// are skipped. A missing directory adds nothing; other file-system errors are thrown.
void load_fonts_from_directory(const std::string& directory, FT_Library library);

// Makes the fonts of fonts_dir (else of the first built-in directory that has one) available.
// Each call lists the directory; a file seen before with the same path, size and modification
// time is not read again, whether its font is in the tables or kept from an earlier directory.
// False when no font was found (a message goes to standard error) or FreeType cannot start.
// Call with font_mutex held.
bool resolve_fonts(const std::string& fonts_dir);

// Drops idle fonts, the longest unused first, until they hold at most max_bytes and number at
// most max_files; resolve_fonts applies kMaxIdleFontBytes and kMaxIdleFontFiles. Call with
// font_mutex held.
void evict_idle_fonts(size_t max_bytes, size_t max_files);

}  // namespace Korvane
