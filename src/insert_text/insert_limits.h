// Limits of text insertion that guard against hostile or damaged inputs.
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

}  // namespace Korvane
