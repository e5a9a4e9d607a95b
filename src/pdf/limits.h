// Every limit that protects the reader against hostile files, in one place.
// Tests may lower a limit through its setter; the defaults are what production uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KorExtract {
namespace limits {

// Object streams whose /Length or /DecodeParms lead into other object streams nest on the
// same thread; past this depth a further load gives up (the object reads as missing).
inline constexpr int kDefaultMaxObjStmNesting = 16;

// Depth of nested values that a recursive reader walks before it gives up.
inline constexpr int kDefaultMaxValueDepth = 256;

// Filters in one /Filter chain; longer chains decode to nothing.
inline constexpr size_t kDefaultMaxFilterChain = 32;

// Per-thread nesting of object streams currently being loaded.
int max_objstm_nesting();
// Depth limit of recursive value readers.
int max_value_depth();

// The output budget of one decode_stream call across its whole filter chain: the same bound
// the inflater places on a single FlateDecode stream of raw_size bytes.
size_t decode_output_budget(size_t raw_size);

// Test hooks: change a limit for the whole process; 0 (or a negative value) restores the default.
void set_max_objstm_nesting(int value);
void set_max_value_depth(int value);

}  // namespace limits
}  // namespace KorExtract
