// How a page's content leaves the graphics state stack: the Q operators that find nothing
// saved, and the q operators that no Q restores. Whatever is drawn after that content (new
// text, a new image) must be shielded from both, or it inherits the transformation the content
// left in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorExtract {

struct GraphicsStateBalance {
  // Q operators met with nothing saved: readers ignore them, but each pops a q put in front of
  // the content by whoever wraps it. As many extra q in front keep the wrapper's own q intact.
  size_t unmatched_restores = 0;
  // q operators that no later Q restores (the unmatched Q above left out).
  size_t left_open = 0;
};

// The balance of decoded content, read as the interpreter reads it: strings, arrays,
// dictionaries and inline image data are passed over, so their bytes never count.
GraphicsStateBalance graphics_state_balance(const std::vector<uint8_t>& content);

}  // namespace KorExtract
