// Reading the codespace ranges of a CMap stream (a Type0 font's /Encoding or /ToUnicode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cmap/code_to_unicode_map.h"

namespace KorExtract {

// The ranges of every "begincodespacerange" section, sorted by num_bytes descending, then low,
// then high; pairs of unequal or unusable length are dropped. Never throws for bad input.
std::vector<KorCodeSpaceRange> parse_cmap_codespace_ranges(const std::vector<uint8_t>& data);

// Whether the range holds the code of its byte length: byte by byte, as the CMap syntax
// defines ranges (<E08080>-<EFBFBF> does not hold E0 E0 E0, which lies between them by value).
bool codespace_range_holds(const KorCodeSpaceRange& range, uint32_t code);

// The code at bytes[pos], at most max_length bytes long: the longest prefix that a range of
// its length holds; bytes that no range holds are read as one code of the shortest range's
// length (at most the bytes left). Sets length; ranges must not be empty.
uint32_t read_codespace_code(const uint8_t* bytes, size_t size, size_t pos, size_t max_length,
                             const std::vector<KorCodeSpaceRange>& ranges, size_t& length);

}  // namespace KorExtract
