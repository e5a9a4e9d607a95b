/*
 * Appends a cross-reference section for an update's entries, either as a classic "xref" table or
 * as a cross-reference stream object. Both writers take their entries by value, sort them by
 * number and cut them into runs of consecutive numbers; each run becomes one subsection or one
 * /Index pair. The table accepts only in-use entries whose offsets fit its ten-digit field. The
 * stream adds its own entry and chooses its field widths from the widest values. When any entry is
 * rejected, the function returns false and nothing is appended to out.
 */
#include "pdf/xref_section_writer.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace KorExtract {

namespace {

void append_decimal(std::string& out, unsigned long long value) {
  char buf[24];
  // 24 bytes hold any unsigned long long, which has at most 20 digits.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Decimal digits, zero-padded on the left to width.
void append_padded(std::string& out, unsigned long long value, size_t width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  const size_t n = static_cast<size_t>(res.ptr - buf);
  // A value with more digits than width is written whole, so offset 1234 at width 10 gives
  // "0000001234", while 123456 at width 5 stays six digits.
  if (n < width) out.append(width - n, '0');
  out.append(buf, n);
}

bool entries_valid(const std::vector<XrefEntry>& entries) {
  return std::all_of(entries.begin(), entries.end(), [](const XrefEntry& e) {
    // Object 0 is never listed, and for type 2 the generation field holds an index within an
    // object stream, so it is not capped at 65535.
    return e.num >= 1 && e.gen >= 0 && e.type <= 2 && (e.type == 2 || e.gen <= 65535);
  });
}

// Bytes that value needs, at least minimum and at most 8.
int bytes_for(uint64_t value, int minimum) {
  int width = minimum;
  while (width < 8 && (value >> (8 * width)) != 0) ++width;
  return width;
}

void append_big_endian(std::string& out, uint64_t value, int width) {
  // Most significant byte first: 0x0102 at width 3 gives the bytes 00 01 02.
  for (int b = width - 1; b >= 0; --b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
}

// The entries sorted by number, cut into runs [begin, end) of consecutive numbers; a repeated
// number starts a new run.
std::vector<std::pair<size_t, size_t>> sorted_runs(std::vector<XrefEntry>& entries) {
  // Stable sorting keeps repeated numbers in their given order. Because a repeat is not the
  // previous number plus one, it starts a new run.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const XrefEntry& a, const XrefEntry& b) { return a.num < b.num; });
  std::vector<std::pair<size_t, size_t>> runs;
  size_t i = 0;
  while (i < entries.size()) {
    size_t j = i + 1;
    // Widening to int64 keeps the "+ 1" from overflowing at INT_MAX. Numbers 3, 4, 5 and 9 give
    // the runs "3 3" and "9 1".
    while (j < entries.size() && static_cast<int64_t>(entries[j].num) ==
                                     static_cast<int64_t>(entries[j - 1].num) + 1) {
      ++j;
    }
    runs.emplace_back(i, j);
    i = j;
  }
  return runs;
}

}  // namespace

bool append_xref_section(std::vector<uint8_t>& out, std::vector<XrefEntry> entries) {
  if (!entries_valid(entries)) return false;
  for (const auto& e : entries) {
    // Every entry is checked before anything is written, so a rejected section leaves out
    // unchanged.
    if (e.offset > kMaxClassicXrefOffset || e.type != 1) return false;
  }
  std::string text = "xref\n";
  text.reserve(16 + entries.size() * 20 + 32);
  for (const auto& [begin, end] : sorted_runs(entries)) {
    append_decimal(text, static_cast<unsigned long long>(entries[begin].num));
    text += ' ';
    append_decimal(text, end - begin);
    text += '\n';
    for (size_t k = begin; k < end; ++k) {
      append_padded(text, entries[k].offset, 10);
      text += ' ';
      append_padded(text, static_cast<unsigned long long>(entries[k].gen), 5);
      // Each entry line is 10 + 1 + 5 + 4 = 20 bytes.
      text += " n \n";
    }
  }
  out.insert(out.end(), text.begin(), text.end());
  return true;
}

bool append_xref_stream(std::vector<uint8_t>& out, int self, std::vector<XrefEntry> entries,
                        std::string_view dict_entries, uint64_t offset_base) {
  if (out.size() < offset_base) return false;
  // The stream's own entry points to the object about to be appended at out's end, counted from
  // offset_base.
  entries.push_back({self, static_cast<uint64_t>(out.size()) - offset_base, 0});
  if (!entries_valid(entries)) return false;
  uint64_t widest = 0, widest_third = 0;
  for (const auto& e : entries) {
    widest = std::max(widest, e.offset);
    widest_third = std::max(widest_third, static_cast<uint64_t>(e.gen));
  }
  // For example, a widest offset of 70000 and generations below 65536 give /W [1 3 2].
  const int width = bytes_for(widest, 1);
  const int third = bytes_for(widest_third, 2);

  std::string index;
  std::string rows;
  rows.reserve(entries.size() * static_cast<size_t>(1 + width + third));
  for (const auto& [begin, end] : sorted_runs(entries)) {
    if (!index.empty()) index += ' ';
    append_decimal(index, static_cast<unsigned long long>(entries[begin].num));
    index += ' ';
    append_decimal(index, end - begin);
    for (size_t k = begin; k < end; ++k) {
      rows += static_cast<char>(entries[k].type);
      append_big_endian(rows, entries[k].offset, width);
      append_big_endian(rows, static_cast<uint64_t>(entries[k].gen), third);
    }
  }

  std::string text;
  append_decimal(text, static_cast<unsigned long long>(self));
  text += " 0 obj\n<< /Type /XRef";
  text.append(dict_entries);
  text += " /W [1 ";
  append_decimal(text, static_cast<unsigned long long>(width));
  text += ' ';
  append_decimal(text, static_cast<unsigned long long>(third));
  text += "] /Index [";
  text += index;
  text += "] /Length ";
  // The rows are written without a filter, so /Length counts raw bytes: three entries at widths 1,
  // 3 and 2 give 18. The newline before "endstream" is not counted.
  append_decimal(text, rows.size());
  text += " >>\nstream\n";
  text += rows;
  text += "\nendstream\nendobj\n";
  out.insert(out.end(), text.begin(), text.end());
  return true;
}

}  // namespace KorExtract
