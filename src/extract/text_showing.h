// Showing one string of Tj, TJ, ' or " as characters, and /ActualText replacement text.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/content_operand.h"
#include "extract/interpreter_state.h"

namespace KorExtract {

// Splits the string into codes by the current font, emits its glyphs (or the open
// /ActualText text over them) and advances the text matrix.
void show_text_string(InterpreterState& state, const std::vector<uint8_t>& bytes);

// Emits the code points left in one /ActualText entry at the current pen position and empties
// the entry.
void flush_actual_text(InterpreterState& state, std::vector<int>& entry);

// The code points of the first usable /ActualText string among the operands, from the top of
// the stack down; empty when there is none.
std::vector<int> decode_actual_text(const std::vector<ContentOperand>& operands);

// Direction of a code point for add_char: 1 right-to-left, 0 left-to-right; neutral characters
// take the carry, and every result becomes the new carry.
int bidi_direction(int code_point, int& carry);

}  // namespace KorExtract
