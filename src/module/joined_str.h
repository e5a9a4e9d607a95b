// One Python str from text pieces and a separator, decoded piece by piece into the str's own
// storage: no joined copy of the text is made, and each piece is freed once it is copied.
// Call with the interpreter lock held.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>
#include <vector>

#include "module/piece_store.h"
#include "module/utf8_pieces.h"

namespace KorExtract {

// prefix, the pieces separated by separator, then suffix: the same str that strict decoding of
// the joined UTF-8 gives, and the same UnicodeDecodeError when a piece is not valid UTF-8.
// Pieces that store holds are released to it as soon as they are copied.
pybind11::object joined_str(std::vector<Utf8Piece> pieces, std::string_view separator,
                            std::string_view prefix = "", std::string_view suffix = "",
                            PieceStore* store = nullptr);

}  // namespace KorExtract
