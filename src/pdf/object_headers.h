// Finding objects by their "N G obj" headers in the file bytes, for files whose
// cross-reference data is missing or points at the wrong place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pdf/object_offsets.h"

namespace KorExtract {

// One forward pass over the bytes: every "N G obj" header that begins a line (after white
// space), number to the line's start. The last header of a number in file order wins: a file
// updated in place defines the newer version of an object after the older one.
ObjectOffsets scan_object_headers(const uint8_t* data, size_t size);

// Every such header as (number, line start), in file order, each one kept: the definitions of
// every revision, for a file whose cross-reference data cannot tell them.
std::vector<std::pair<int, uint64_t>> list_object_headers(const uint8_t* data, size_t size);

// Whether the text at offset is the header of object num: "N G obj" with N = num, white space
// allowed before it, its "obj" within the header window of the object reader.
bool object_header_at(const uint8_t* data, size_t size, uint64_t offset, int num);

}  // namespace KorExtract
