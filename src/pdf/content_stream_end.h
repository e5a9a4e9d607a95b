// Where a content stream's bytes leave off, for joining the streams of one page.
#pragma once

#include <cstdint>
#include <vector>

namespace KorExtract {

// True when the bytes end inside a token that the next stream of the page continues: an
// open literal or hexadecimal string, or a name with nothing after it. Such a cut is joined
// without the separating line feed, which would otherwise end up inside the token. Comments
// and the binary data of inline images (ID ... EI) are passed over.
bool content_ends_inside_token(const std::vector<uint8_t>& bytes);

}  // namespace KorExtract
