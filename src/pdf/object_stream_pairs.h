// Reading the objects an object stream holds out of its decoded data: shared by the document's
// object-stream index and the reading of an earlier revision's objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace KorExtract {

// The (object number, offset from first) pairs of the header, the first n of them, read from
// the first first bytes of decoded (cut at a NUL); pairs with numbers outside int are left out.
std::vector<std::pair<int, int>> object_stream_pairs(const std::vector<uint8_t>& decoded, int n,
                                                     int first);

// The text of the object of pairs[index]: from its offset up to the next larger offset of any
// pair, or the end of the data; white space trimmed. Empty when there is none.
std::string object_stream_text(const std::vector<uint8_t>& decoded, int first,
                               const std::vector<std::pair<int, int>>& pairs, size_t index);

}  // namespace KorExtract
