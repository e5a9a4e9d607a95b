// Limits of the font readers and of a page's form resources against hostile files (every
// limits file is listed in pdf/limits.h).
#pragma once

#include <cstddef>

namespace KorExtract {

// Codes a composite font tries through its program: the 16-bit CID space. A CID-to-glyph
// table longer than this is read only this far.
inline constexpr size_t kMaxCompositeFontCodes = 0x10000;

// Glyph ink boxes are read in blocks of 256 codes as glyphs ask for them: a block costs one
// opening of the program. One call (a page's extraction, a page's redaction) reads at most
// kMaxInkBoxBlocksPerCall blocks, whatever other calls read: a page of glyphs on the edges of
// a clip asks for a few, a composite font's page for one per 256 CIDs it shows. Codes past
// the bound have no ink box, and their glyphs are tested by their font's box.
inline constexpr int kInkBoxBlockCodes = 256;
inline constexpr size_t kMaxInkBoxBlocksPerCall = 64;
// Blocks one document keeps over all its fonts (4 KiB each) for later calls: 16 MiB at most.
inline constexpr size_t kMaxInkBoxBlocksPerDocument = 4096;

// Consecutive glyphs the shape recogniser may fail on in one font before it is not asked
// again for that font: a font it cannot read costs at most this many renderings in a row.
inline constexpr int kMaxConsecutiveShapeMisses = 20;

// Glyph renderings the shape recogniser may spend in one document, over all its font
// programs (each glyph of a program is read once): about 0.25 s of rendering.
inline constexpr size_t kMaxShapeRenderingsPerDocument = 8192;

// Charmaps of one face that the Unicode recovery walks or searches; fonts hold a handful, and
// each walk may take up to 0x110000 steps.
inline constexpr int kMaxCharmapsPerFace = 32;

// Codes a composite font's /Encoding CMap is read for: every predefined CMap has fewer (the
// largest, with its bases, about 40,000); an embedded one may claim the whole 32-bit space.
inline constexpr size_t kMaxEncodingCMapCodes = size_t(1) << 18;

// Widths one /W array may store, over all its entries: four times the 16-bit CID space, which
// a real array covers at most once; a hostile one could repeat a full range forever.
inline constexpr size_t kMaxCidWidthStores = size_t(1) << 18;
// Largest CID a /W array gives a width to; entries beyond it are read over.
inline constexpr long kMaxCidWidthCode = 0xFFFF;
// Tokens and referenced array items one /W array is read for, references included: a
// reference to a long array may stand in it many times over.
inline constexpr size_t kMaxCidWidthItems = size_t(1) << 20;

// Objects a reference inside a font's values (/Widths, /W, /BaseFont, /DW) is followed through
// before it counts as no value: a reference to a reference, a loop.
inline constexpr int kMaxReferenceHops = 8;

// Page boxes with a coordinate beyond this count as absent: far beyond the 14,400 units a side
// the format allows, where single precision still resolves a sixteenth of a unit, while a
// page of 1e9 units had no sensible text coordinates and could be drawn at no scale.
inline constexpr float kMaxPageBoxCoordinate = 1e6f;

// Glyph procedures of one Type3 font measured for a box its /FontBBox does not give, and the
// content bytes read over all of them: a font has at most 256 codes, and glyphs drawn as
// bitmaps of a few kilobytes each.
inline constexpr size_t kMaxType3GlyphProcedures = 1024;
inline constexpr size_t kMaxType3GlyphProcedureBytes = size_t(16) << 20;
// Forms a glyph procedure's ink is followed through, one inside the other; a deeper one
// counts as its unit square.
inline constexpr int kMaxType3GlyphFormDepth = 4;
// q levels a glyph procedure may open while it is measured; deeper ones are only counted.
inline constexpr size_t kMaxType3GlyphSavedStates = 64;
// Glyph-space coordinates beyond this say nothing of a glyph and are left out, so that a
// measured box stays finite as a float.
inline constexpr double kMaxType3GlyphCoordinate = 1e30;

// A Type3 font's box in text space, em: a /FontBBox taller than kType3TrustedExtentEm is cut
// to what the glyph procedures draw (a hostile [0 -1e30 1000 1e30] would make every glyph
// page-wide), and no extent goes past kMaxType3ExtentEm. A font with an identity matrix set
// at a quarter point has boxes of some 50 em; 1000 em of a 12 pt font is already larger than
// any page.
inline constexpr float kType3TrustedExtentEm = 3.0f;
inline constexpr float kMaxType3ExtentEm = 1000.0f;

// Form XObjects nest at most this deep below the page, as the content interpreter descends.
inline constexpr int kMaxFormDepth = 32;
// Forms one page's collection may enter over all levels. Forms that share the resources of
// what draws them name their siblings again at every level, so the tree grows with the
// number of orderings of such forms; past the budget further forms are left out.
inline constexpr size_t kMaxFormEntriesPerPage = size_t(1) << 14;
// Groups of one optional content membership dictionary that are looked at; every property
// name of a page may name such a dictionary, so the page's cost is bounded by this times the
// names.
inline constexpr size_t kMaxMembershipGroups = 64;

}  // namespace KorExtract
