// Limits that keep one page's interpretation bounded in time and memory on hostile content;
// redaction reads content under the same ones (every limits file is listed in pdf/limits.h).
// Past a limit the excess is ignored; real pages stay far below every value.
#pragma once

#include <cstddef>

namespace KorExtract {
namespace limits {

// Form XObject calls on one page, over all nesting levels (redaction: form placements one page
// call may rewrite). Forms that each draw the next form twice reach 2^32 calls within the depth
// rule; past the budget Do is ignored, and redaction fails the page rather than keep text under
// a zone.
inline constexpr size_t kMaxFormInvocationsPerPage = 100000;

// Decoded form content that one page may interpret, over all its form calls: a large form
// drawn many times costs its size every time.
inline constexpr size_t kMaxFormContentBytesPerPage = size_t(256) << 20;

// Code points one page may hand to the text extractor; each costs a stored character.
inline constexpr size_t kMaxCharsPerPage = size_t(1) << 21;

// Saved graphics states (q) open at once in one content stream; a q past it and its matching
// Q are ignored (redaction: they save and restore nothing).
inline constexpr size_t kMaxSavedStates = 4096;

// Q operators with nothing saved that a page's content may hold and still get new text or
// images drawn after it: each needs a q of its own in front of the content, which every reader
// then keeps as a saved state. A page with more is refused.
inline constexpr size_t kMaxUnmatchedRestores = 4096;

// Open marked-content sequences (BDC, BMC) in one content stream; past it they and their
// matching EMC are ignored (redaction: not tracked).
inline constexpr size_t kMaxMarkedContentDepth = 4096;

// Content operands: arrays nest at most this deep (a deeper array is read over and left out
// of its parent; redaction's reader takes a deeper "[" for a stray delimiter), and one operand
// holds at most this many array elements over all its levels (further elements are read over
// and dropped). Keeps a hostile stream from exhausting the stack through nested reads or
// memory through records far larger than their bytes.
inline constexpr int kMaxContentArrayDepth = 64;
inline constexpr size_t kMaxContentArrayItems = size_t(1) << 18;

// Operands kept before an operator. No operator reads more than the colour components of a
// DeviceN space, so older operands are dropped when the stack is full.
inline constexpr size_t kMaxOperands = 1024;

// Spare string and array buffers an interpreter call holds for its next operands.
inline constexpr size_t kMaxSpareOperands = 32;

// What a thread keeps of the interpreter's buffers from one page to the next: buffer sets for
// this many nesting levels (the page and its forms), and only buffers no larger than these, so
// that one huge page does not pin its memory for the thread's life.
inline constexpr size_t kMaxKeptBufferSets = 4;
inline constexpr size_t kMaxKeptSpareOperands = 32;
inline constexpr size_t kMaxKeptOperandBytes = size_t(16) << 10;
inline constexpr size_t kMaxKeptGlyphs = 4096;
inline constexpr size_t kMaxKeptSavedStates = 64;
// Characters of the open line whose buffer an extractor keeps for its next page.
inline constexpr size_t kMaxKeptLineChars = 4096;

}  // namespace limits
}  // namespace KorExtract
