// Small helpers shared by the filter tests: byte vectors from text and an LZW code writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace korvane_test {

inline constexpr size_t kNoOutputLimit = std::numeric_limits<size_t>::max();

inline std::vector<uint8_t> bytes_of(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string text_of(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// Writes LZW codes MSB first, widening them exactly when a decoder with the given early change
// would, so hand-made code sequences stay readable in tests.
class LzwCodeWriter {
 public:
  explicit LzwCodeWriter(int early_change) : early_change_(early_change) {}

  void put(int code) {
    for (int k = width_ - 1; k >= 0; --k) put_bit((code >> k) & 1);
    if (code == 256) {
      next_ = 258;
      width_ = 9;
      has_previous_ = false;
      return;
    }
    if (has_previous_ && next_ < 4096) {
      ++next_;
      if (next_ == (1 << width_) - early_change_ && width_ < 12) ++width_;
    }
    has_previous_ = true;
  }
  int next_code() const { return next_; }

  std::vector<uint8_t> finish() {
    std::vector<uint8_t> out = bytes_;
    if (bit_count_ > 0) out.push_back(static_cast<uint8_t>(acc_ << (8 - bit_count_)));
    return out;
  }

 private:
  void put_bit(int bit) {
    acc_ = static_cast<uint8_t>((acc_ << 1) | bit);
    if (++bit_count_ == 8) {
      bytes_.push_back(acc_);
      acc_ = 0;
      bit_count_ = 0;
    }
  }

  int early_change_;
  int next_ = 258;
  int width_ = 9;
  bool has_previous_ = false;
  std::vector<uint8_t> bytes_;
  uint8_t acc_ = 0;
  int bit_count_ = 0;
};

// LZW data that decodes to count copies of one byte, in as few codes as the table allows: each
// code names the entry being defined (one byte longer than the last) until the table is full,
// then the longest entry repeats. Ends with the end code.
inline std::vector<uint8_t> lzw_run(uint8_t byte, size_t count, int early_change) {
  LzwCodeWriter w(early_change);
  if (count > 0) {
    w.put(byte);
    size_t left = count - 1;
    // Entry c (258 and up) holds c - 256 copies once it is defined.
    while (left > 0) {
      const int next = w.next_code();
      const size_t next_len = static_cast<size_t>(next - 256);
      if (next < 4096 && left >= next_len) {
        w.put(next);
        left -= next_len;
      } else {
        const int top = next < 4096 ? next - 1 : 4095;
        const size_t top_len = top >= 258 ? static_cast<size_t>(top - 256) : 1;
        if (left >= top_len) {
          w.put(top >= 258 ? top : byte);
          left -= top_len;
        } else {
          w.put(left >= 2 ? static_cast<int>(256 + left) : byte);
          left = 0;
        }
      }
    }
  }
  w.put(257);
  return w.finish();
}

}  // namespace korvane_test
