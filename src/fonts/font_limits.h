// Limits of the font readers that guard against hostile files.
#pragma once

#include <cstddef>

namespace KorExtract {

// Codes a composite font tries through its program: the 16-bit CID space. A CID-to-glyph
// table longer than this is read only this far.
inline constexpr size_t kMaxCompositeFontCodes = 0x10000;

// Consecutive glyphs the shape recogniser may fail on in one font before it is not asked
// again for that font: a font it cannot read costs at most this many renderings in a row.
inline constexpr int kMaxConsecutiveShapeMisses = 20;

// Charmaps of one face that the Unicode recovery walks or searches; fonts hold a handful, and
// each walk may take up to 0x110000 steps.
inline constexpr int kMaxCharmapsPerFace = 32;

}  // namespace KorExtract
