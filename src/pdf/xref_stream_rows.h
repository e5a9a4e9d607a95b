// The rows of a cross-reference stream: how its dictionary lays them out, and reading them
// from the decoded data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

// How a cross-reference stream's dictionary lays out its rows.
struct XrefStreamLayout {
  int64_t widths[3] = {0, 0, 0};  // /W; a negative width reads as 0
  std::vector<int> index;          // /Index, else 0 and /Size: first number, count, ...
  size_t declared_rows = 0;        // the positive counts of index, summed
};

// The layout dict gives; false when /W has fewer than three widths or the rows take no bytes
// (rows of no bytes would never exhaust the data: a huge /Size would spin for nothing). The
// stream then has no rows to read.
bool read_xref_stream_layout(const std::string& dict, XrefStreamLayout& out);

// The stream's data decoded, no more of it than its declared rows (within what a file of
// file_size bytes may hold) take; empty when it does not decode.
std::vector<uint8_t> decode_xref_stream_rows(const std::vector<uint8_t>& stream,
                                             const std::string& dict,
                                             const XrefStreamLayout& layout, size_t file_size);

// One row: the object number /Index gives it and its three fields, big-endian. A type field
// of no bytes means type 1; a field the data's end cuts short holds the bytes there were.
struct XrefStreamRow {
  long long number = 0;
  uint64_t type = 0;
  uint64_t f2 = 0;
  uint64_t f3 = 0;
};

// Big-endian field of width bytes starting at pos; stops early at the end of the data.
uint64_t read_be_field(const std::vector<uint8_t>& d, size_t& pos, int64_t width);

// Calls visit(const XrefStreamRow&) with each row of the decoded data, in /Index order, until
// the data ends or visit returns false.
template <typename Visit>
void for_each_xref_stream_row(const XrefStreamLayout& layout, const std::vector<uint8_t>& d,
                              Visit&& visit) {
  const std::vector<int>& index = layout.index;
  size_t pos = 0;
  for (size_t k = 0; k + 1 < index.size() && pos < d.size(); k += 2) {
    const long long first = index[k];
    const long long count = index[k + 1];
    for (long long i = 0; i < count && pos < d.size(); ++i) {
      XrefStreamRow row;
      row.number = first + i;
      row.type = layout.widths[0] == 0 ? 1 : read_be_field(d, pos, layout.widths[0]);
      row.f2 = read_be_field(d, pos, layout.widths[1]);
      row.f3 = read_be_field(d, pos, layout.widths[2]);
      if (!visit(row)) return;
    }
  }
}

}  // namespace KorExtract
