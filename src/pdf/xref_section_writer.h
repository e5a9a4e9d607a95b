// The cross-reference section of an incremental update, in the form of the section it follows:
// a classic table, or a cross-reference stream.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace KorExtract {

// The largest offset a 20-byte cross-reference entry can hold (ten decimal digits).
inline constexpr uint64_t kMaxClassicXrefOffset = 9999999999ULL;

// One entry of an update: an object it writes (its number, generation and the offset of its
// first byte), or, in a cross-reference stream, an object it leaves where it is (type 2: in
// object stream `offset` at index `gen`; type 1 at its offset) or a free number (type 0).
struct XrefEntry {
  int num = 0;
  uint64_t offset = 0;
  int gen = 0;
  uint8_t type = 1;
};

// Appends "xref\n" and one subsection per run of consecutive numbers (entries sorted by
// number, a repeated number starts a new run); each entry carries its object's generation.
// False, with out unchanged, when an offset does not fit ten digits, a generation does not fit
// five, a number is below 1 (object 0 heads the free list) or an entry is not of type 1.
bool append_xref_section(std::vector<uint8_t>& out, std::vector<XrefEntry> entries);

// Appends a cross-reference stream as object self, whose entry is added at the current end of
// out: "/Type /XRef", dict_entries (the trailer's keys, /Size among them), /W with the second
// and third fields as wide as their largest values need (the third at least two bytes), /Index
// with the runs of entries as the table has them, and the rows unfiltered. False, with out
// unchanged, on the cases the table refuses (offsets, and the type of entries, aside).
// The stream's own offset is stated from offset_base, as the entries' are.
bool append_xref_stream(std::vector<uint8_t>& out, int self, std::vector<XrefEntry> entries,
                        std::string_view dict_entries, uint64_t offset_base = 0);

}  // namespace KorExtract
