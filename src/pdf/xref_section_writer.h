// The cross-reference section of an incremental update, in the form of the section it follows:
// a classic table, or a cross-reference stream.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace KorExtract {

// The largest offset a 20-byte cross-reference entry can hold (ten decimal digits).
inline constexpr uint64_t kMaxClassicXrefOffset = 9999999999ULL;

// One object written by an update: its number, generation and the offset of its first byte.
struct XrefEntry {
  int num = 0;
  uint64_t offset = 0;
  int gen = 0;
};

// Appends "xref\n" and one subsection per run of consecutive numbers (entries sorted by
// number, a repeated number starts a new run); each entry carries its object's generation.
// False, with out unchanged, when an offset does not fit ten digits, a generation does not fit
// five, or a number is below 1 (object 0 heads the free list).
bool append_xref_section(std::vector<uint8_t>& out, std::vector<XrefEntry> entries);

// Appends a cross-reference stream as object self, whose entry is added at the current end of
// out: "/Type /XRef", dict_entries (the trailer's keys, /Size among them), /W with the offset
// field as wide as the largest offset needs, /Index with the runs of entries as the table has
// them, and the rows unfiltered. False, with out unchanged, on the cases the table refuses
// (offsets aside).
bool append_xref_stream(std::vector<uint8_t>& out, int self, std::vector<XrefEntry> entries,
                        std::string_view dict_entries);

}  // namespace KorExtract
