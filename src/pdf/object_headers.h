// Finding objects by their "N G obj" headers in the file bytes, for files whose
// cross-reference data is missing or points at the wrong place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/object_offsets.h"

namespace KorExtract {

// A header's "obj" keyword must begin within this many bytes of where it is looked for.
inline constexpr size_t kHeaderWindow = 128;

struct ObjectHeader {
  int num = 0;
  int gen = 0;
  size_t obj_begin = 0;  // the "obj" keyword
};

// The header "N G obj" at offset: N at least 1, G at least 0, white space and comments before
// and between its parts (as the value reader reads them), "obj" within the header window.
std::optional<ObjectHeader> read_object_header(std::string_view bytes, size_t offset);

// Where the header whose "obj" keyword is at obj_pos begins (its number), when white space
// precedes it and it lies wholly at or after from; npos otherwise. Comments may stand inside
// the header, as read_object_header reads it.
size_t object_header_before(std::string_view bytes, size_t from, size_t obj_pos);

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
