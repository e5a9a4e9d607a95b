// Reading the codespace ranges of a CMap stream (a Type0 font's /Encoding or /ToUnicode).
#pragma once

#include <cstdint>
#include <vector>

#include "cmap/code_to_unicode_map.h"

namespace KorExtract {

// The ranges of every "begincodespacerange" section, sorted by num_bytes descending, then low,
// then high; pairs of unequal or unusable length are dropped. Never throws for bad input.
std::vector<KorCodeSpaceRange> parse_cmap_codespace_ranges(const std::vector<uint8_t>& data);

}  // namespace KorExtract
