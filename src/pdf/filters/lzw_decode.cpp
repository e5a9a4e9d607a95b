#include "pdf/filters/lzw_decode.h"

#include <array>

namespace KorExtract {
namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kTableSize = 4096;
constexpr int kMaxWidth = 12;

// An entry is stored as its prefix entry plus one byte, so the table stays small however long
// its strings grow; length 0 marks an empty entry.
struct Entry {
  uint16_t prefix = 0;
  uint16_t length = 0;
  uint8_t last = 0;
  uint8_t first = 0;
};

class CodeReader {
 public:
  explicit CodeReader(const std::vector<uint8_t>& data) : data_(data) {}
  // False when fewer than width bits remain.
  bool read(int width, int& code) {
    const uint64_t total_bits = uint64_t{data_.size()} * 8;
    if (total_bits - bit_pos_ < static_cast<uint64_t>(width) || bit_pos_ > total_bits) return false;
    int v = 0;
    for (int k = 0; k < width; ++k) {
      const uint64_t pos = bit_pos_ + static_cast<uint64_t>(k);
      const int bit = (data_[pos >> 3] >> (7 - (pos & 7))) & 1;
      v = (v << 1) | bit;
    }
    bit_pos_ += static_cast<uint64_t>(width);
    code = v;
    return true;
  }

 private:
  const std::vector<uint8_t>& data_;
  uint64_t bit_pos_ = 0;
};

}  // namespace

std::vector<uint8_t> lzw_decode(const std::vector<uint8_t>& data, int early_change,
                                size_t max_output) {
  const int e = early_change == 0 ? 0 : 1;
  std::array<Entry, kTableSize> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = Entry{0, 1, static_cast<uint8_t>(c), static_cast<uint8_t>(c)};
  }
  auto clear_table = [&table]() {
    for (int c = 256; c < kTableSize; ++c) table[c] = Entry{};
  };

  std::vector<uint8_t> out;
  CodeReader reader(data);
  int next_code = kFirstFreeCode;
  int width = 9;
  int previous = -1;
  int code = 0;
  while (reader.read(width, code)) {
    if (code == kClearCode) {
      clear_table();
      next_code = kFirstFreeCode;
      width = 9;
      previous = -1;
      continue;
    }
    if (code == kEndCode) break;

    const bool has_previous = previous >= 0 && table[previous].length > 0;
    if (code < next_code) {
      if (table[code].length == 0) return {};
    } else if (code == next_code && has_previous && next_code < kTableSize) {
      // The code being defined right now: previous string plus its own first byte.
      const Entry& p = table[previous];
      table[code] = Entry{static_cast<uint16_t>(previous), static_cast<uint16_t>(p.length + 1),
                          p.first, p.first};
    } else {
      return {};
    }

    const Entry& named = table[code];
    if (named.length > max_output - out.size()) return {};
    const size_t start = out.size();
    out.resize(start + named.length);
    // Walk the prefix chain from the last byte back to the first.
    int c = code;
    for (size_t k = named.length; k > 0; --k) {
      out[start + k - 1] = table[c].last;
      c = table[c].prefix;
    }

    if (has_previous && next_code < kTableSize) {
      if (code != next_code) {
        const Entry& p = table[previous];
        table[next_code] = Entry{static_cast<uint16_t>(previous),
                                 static_cast<uint16_t>(p.length + 1), out[start], p.first};
      }
      ++next_code;
      if (next_code == (1 << width) - e && width < kMaxWidth) ++width;
    }
    previous = code;
  }
  return out;
}

}  // namespace KorExtract
