// Limits that keep one redaction call bounded in time and memory on hostile content, besides
// the content limits it shares with extraction in extract/extract_limits.h and the form depth
// in fonts/font_limits.h (every limits file is listed in pdf/limits.h). Real pages stay far
// below every value.
#pragma once

#include <cstddef>

namespace korvane {
namespace limits {

// Array elements kept over all levels of one operand, and operand elements (nested ones
// counted) kept on the rewriter's stack; further ones are read over and dropped. A token
// record is far larger than the bytes it is read from.
inline constexpr size_t kMaxTokenArrayItems = size_t(1) << 16;
inline constexpr size_t kMaxOperandItems = size_t(1) << 18;

// Bytes of property lists one page call may copy inline into marked content that names them:
// one large list named by many sequences would multiply its size. Past it the page fails
// rather than keep the replacement text of removed glyphs.
inline constexpr size_t kMaxRedactPropertyCopyBytes = size_t(1) << 24;

// Areas kept apart for one tiling pattern that one stream paints with; past it they are
// joined into the one box that holds them all, which takes more of the cell, never less.
inline constexpr size_t kMaxPatternPaintBoxes = 64;

// Content bytes one page call may rewrite over the page and every form placement: a large form
// drawn many times costs its size every time. Past it the page fails rather than keep text
// under a zone.
inline constexpr size_t kMaxRedactWorkBytes = size_t(1) << 30;

// Object definitions one call reads to find what every revision of its pages drew. Each
// definition is read once; real files with hundreds of revisions stay far below it. Past it
// the call fails rather than leave an earlier revision's text readable.
inline constexpr size_t kMaxRevisionObjectReads = size_t(1) << 20;

// Objects one call's walk of what still uses the replaced streams may visit: this many times
// the objects the file's index knows, and the floor besides. A page whose content draws
// nothing may lead the walk through its resources again. Past it the call fails rather than
// guess.
inline constexpr size_t kUseWalkVisitsPerObject = 4;
inline constexpr size_t kUseWalkVisitsFloor = size_t(1) << 16;

}  // namespace limits
}  // namespace korvane
