// How many graphics states a page's content leaves saved: the q operators that no Q closes.
// New text drawn after that content must first restore them, or it inherits whatever
// transformation the content left in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Korvane {

// The q operators of decoded content that no later Q restores. A Q with nothing saved is
// ignored, as readers ignore it. Strings, arrays, dictionaries and inline image data are
// passed over, so their bytes never count.
size_t open_graphics_states(const std::vector<uint8_t>& content);

}  // namespace Korvane
