// Limits of text insertion that guard against hostile or damaged inputs (every limits file is
// listed in pdf/limits.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Korvane {

// Largest font file read from a font directory; larger files are skipped. The biggest
// TrueType fonts in common use (full CJK sets) stay well below it.
inline constexpr uintmax_t kMaxFontFileBytes = uintmax_t(64) << 20;

// Code points a coverage table holds: U+0000..U+10FFFF.
inline constexpr uint32_t kCoverageSize = 0x110000;

// Characters of one charmap walk; a charmap reports each code at most once and in increasing
// order, so a walk longer than this is a damaged table.
inline constexpr size_t kMaxCharmapWalk = 0x110000;

// Fonts of directories an insertion call no longer uses stay loaded, so that a process that
// goes back and forth between font directories does not read and parse them again: loading
// the 12 built-in DejaVu files takes 130 to 250 ms, taking them back from here 0.3 ms. They
// are dropped, longest unused first, beyond this many bytes (font files, coverage tables and
// embedding parts) or this many files, so that a process that walks through many directories
// does not keep every font it ever saw.
inline constexpr size_t kMaxIdleFontBytes = size_t(256) << 20;
inline constexpr size_t kMaxIdleFontFiles = 4096;

}  // namespace Korvane
