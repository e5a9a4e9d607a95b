/*
 * Reads how a cross-reference stream's dictionary lays out its rows, decodes the stream no further
 * than those rows need, and reads their big-endian fields. The layout's widths and declared_rows
 * bound the decoding, and read_be_field moves one shared position through the decoded data.
 */
#include "pdf/xref_stream_rows.h"

#include "pdf/dict_text.h"
#include "pdf/limits.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

bool read_xref_stream_layout(const std::string& dict, XrefStreamLayout& out) {
  const std::vector<int> widths = find_int_array_after_key(dict, "/W");
  if (widths.size() < 3) return false;
  // A negative width reads as 0, so /W [1 -2 2] gives rows of 3 bytes.
  for (int k = 0; k < 3; ++k) out.widths[k] = widths[k] < 0 ? 0 : widths[k];
  if (out.widths[0] + out.widths[1] + out.widths[2] == 0) return false;
  out.index = find_int_array_after_key(dict, "/Index");
  // Without /Index, /Size n gives the single run 0 to n-1; a /Size below 1 leaves index empty, and
  // no row is read.
  if (out.index.empty()) {
    const int count = find_int_after_key(dict, "/Size", -1);
    if (count > 0) out.index = {0, count};
  }
  out.declared_rows = 0;
  // Counts come from pairs, so a trailing odd value is ignored and non-positive counts add
  // nothing: /Index [0 3 10 -1 20 2] declares 5 rows.
  for (size_t k = 0; k + 1 < out.index.size(); k += 2) {
    if (out.index[k + 1] > 0) out.declared_rows += static_cast<size_t>(out.index[k + 1]);
  }
  return true;
}

std::vector<uint8_t> decode_xref_stream_rows(const std::vector<uint8_t>& stream,
                                             const std::string& dict,
                                             const XrefStreamLayout& layout, size_t file_size) {
  const int64_t row_width = layout.widths[0] + layout.widths[1] + layout.widths[2];
  const size_t bound = limits::xref_stream_output_bound(
      layout.declared_rows, static_cast<size_t>(row_width), file_size);
  return decode_stream(stream, dict, nullptr, bound);
}

uint64_t read_be_field(const std::vector<uint8_t>& d, size_t& pos, int64_t width) {
  uint64_t v = 0;
  // Stops at the data's end and keeps the bytes read: a 3-byte field cut after 01 02 yields
  // 0x0102.
  for (int64_t i = 0; i < width && pos < d.size(); ++i) v = (v << 8) | d[pos++];
  return v;
}

}  // namespace KorExtract
