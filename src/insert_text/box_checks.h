// Boxes the insertion driver refuses before any work, so that a call either draws every box
// it was given or writes nothing: numbers that would not stay finite, text that no font can
// draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "insert_text/text_tasks.h"

namespace Korvane {

// Throws std::invalid_argument "<label>: ..." when the box's size is not above 0, or when its
// size or rectangle, or a number the page worker derives from them alone (width, height, the
// size times the width, the baseline, the line advance, the synthetic bold stroke), is not
// finite in single precision.
void check_box_numbers(const KorInsertTextTask& task, const std::string& label);

// "<label>: no font covers the characters U+4E2D (中), ..." for the code points missing,
// at most a few of them listed; "<label>: no one font covers all its characters" when missing
// is empty.
std::string uncovered_message(const std::string& label, const std::vector<uint32_t>& missing);

}  // namespace Korvane
