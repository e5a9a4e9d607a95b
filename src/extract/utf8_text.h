// UTF-8 of single code points, for page text and the page outputs.
#pragma once

#include <cstdint>
#include <string>

namespace KorExtract {

// The UTF-8 bit layout of cp, or "" outside 1..0x10FFFF (a negative value counts as too
// large). Surrogates get their three-byte layout, which is not valid UTF-8: the callers that
// hand text to Python or to JSON turn that into an error rather than hide it.
std::string codepoint_to_utf8(int32_t cp);

// As codepoint_to_utf8, except that U+2028 and U+2029 append a single "\n" in running text.
void append_codepoint_utf8(std::string& out, int32_t cp);

}  // namespace KorExtract
