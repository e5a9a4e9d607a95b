#include "cmap/tounicode_cmap.h"

#include <algorithm>
#include <climits>
#include <string>

#include "cmap/cmap_tokens.h"
#include "cmap/predefined_cmaps.h"
#include "pdf/limits.h"

namespace KorExtract {
namespace {

constexpr int64_t kMaxCodePoint = 0x10FFFF;
constexpr int kMaxRangeCode = 0xFFFF;
// Entries one section may hold. The count written before the begin keyword does not limit
// them: producers often write a smaller one, and the end keyword is what closes a section.
constexpr int kMaxSectionEntries = 65536;

bool looks_binary(const std::vector<uint8_t>& data) {
  const size_t n = std::min<size_t>(data.size(), 64);
  int suspicious = 0;
  for (size_t i = 0; i < n; ++i) {
    if ((data[i] >= 1 && data[i] <= 8) || data[i] >= 0x80) ++suspicious;
  }
  return suspicious > 16;
}

// Every "usecmap" replaces the whole map, so only the last one that names a known, non-empty
// predefined CMap matters; copying just that one keeps a stream of many "usecmap"s cheap.
void apply_usecmap(const std::vector<std::string>& tokens, CodeToUnicodeMap& map) {
  for (size_t i = tokens.size(); i-- > 1;) {
    if (tokens[i] != "usecmap") continue;
    std::string name = tokens[i - 1];
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.empty()) continue;
    const CodeToUnicodeMap& base = load_system_unicode_cmap_by_name(name);
    if (!base.empty()) {
      map = base;
      return;
    }
  }
}

// Code points the sections may still store; running out stops the whole stream.
class ValueBudget {
 public:
  explicit ValueBudget(size_t total) : left_(total) {}
  bool take(size_t cost) {
    cost = std::max<size_t>(cost, 1);
    if (cost > left_) {
      left_ = 0;
      return false;
    }
    left_ -= cost;
    return true;
  }
  bool spent() const { return left_ == 0; }

 private:
  size_t left_;
};

enum class SectionKind { kBfChar, kCidChar, kBfRange, kCidRange };

size_t find_token(const std::vector<std::string>& tokens, size_t from, const char* wanted) {
  for (size_t k = from; k < tokens.size(); ++k) {
    if (tokens[k] == wanted) return k;
  }
  return tokens.size();
}

bool is_string_token(const std::string& token) {
  return is_cmap_hex_string_token(token) || (token.size() >= 2 && is_cmap_literal_string_token(token));
}

class SectionReader {
 public:
  SectionReader(const std::vector<std::string>& tokens, CodeToUnicodeMap& map, ValueBudget& budget)
      : tokens_(tokens), map_(map), budget_(budget) {}

  // Reads the section whose begin keyword is at index begin; returns where the walk goes on.
  size_t read(size_t begin, SectionKind kind, const char* end_marker) {
    const size_t n = tokens_.size();
    const int limit = kMaxSectionEntries;
    const bool ranges = kind == SectionKind::kBfRange || kind == SectionKind::kCidRange;
    size_t j = begin + 1;
    int entries = 0;
    while (j < n && tokens_[j] != end_marker && entries < limit && !budget_.spent()) {
      while (j < n && !is_cmap_hex_string_token(tokens_[j]) && tokens_[j] != end_marker) ++j;
      if (j >= n || tokens_[j] == end_marker || j + 1 >= n) break;
      ++entries;
      const EntryResult result =
          ranges ? read_range_entry(j, kind, end_marker) : read_char_entry(j, kind);
      if (result == EntryResult::kEndSection) break;
      if (result == EntryResult::kBadCodes) return find_token(tokens_, j, end_marker);
    }
    return j;
  }

 private:
  enum class EntryResult { kNext, kEndSection, kBadCodes };

  void store(int code, std::vector<int> values) {
    if (!budget_.take(values.size())) return;
    map_[code] = std::move(values);
  }

  // Each reader consumes the entry at j. kEndSection ends the section at j (the walk goes on
  // there); kBadCodes passes over everything up to the end marker.
  EntryResult read_char_entry(size_t& j, SectionKind kind) {
    int code = 0;
    if (!cmap_hex_code(tokens_[j], code)) return EntryResult::kBadCodes;
    const std::string& dest = tokens_[j + 1];
    j += 2;
    if (kind == SectionKind::kBfChar) {
      std::vector<int> values;
      if (is_string_token(dest) && utf16be_to_codepoints(dest, values)) store(code, std::move(values));
    } else {
      int cid = 0;
      if (cmap_decimal_token(dest, cid)) store(code, {cid});
    }
    return EntryResult::kNext;
  }

  EntryResult read_range_entry(size_t& j, SectionKind kind, const char* end_marker) {
    int low = 0, high = 0;
    if (!cmap_hex_code(tokens_[j], low) || !cmap_hex_code(tokens_[j + 1], high) ||
        low < 0 || high < 0 || low > kMaxRangeCode || high > kMaxRangeCode || high < low) {
      return EntryResult::kBadCodes;
    }
    if (j + 2 >= tokens_.size()) {
      j = tokens_.size();
      return EntryResult::kEndSection;
    }
    const std::string& dest = tokens_[j + 2];
    if (kind == SectionKind::kCidRange) {
      int first = 0;
      if (!cmap_decimal_token(dest, first)) {
        j += 2;
        return EntryResult::kEndSection;
      }
      j += 3;
      // Values past the 32-bit range are not stored rather than wrapped.
      const int64_t last = std::min<int64_t>(high, low + (int64_t{INT32_MAX} - first));
      for (int64_t k = low; k <= last && !budget_.spent(); ++k)
        store(static_cast<int>(k), {static_cast<int>(first + (k - low))});
      return EntryResult::kNext;
    }
    if (dest == "[") {
      j = read_range_array(j + 3, low, high, end_marker);
      return EntryResult::kNext;
    }
    if (!is_string_token(dest)) {
      j += 2;
      return EntryResult::kEndSection;
    }
    j += 3;
    std::vector<int> values;
    if (!utf16be_to_codepoints(dest, values) || values.empty()) return EntryResult::kNext;
    if (values.size() == 1) {
      // Codes whose value would pass U+10FFFF get nothing; they are cut off, not walked.
      const int64_t first = values[0];
      const int64_t last = std::min<int64_t>(high, low + (kMaxCodePoint - first));
      for (int64_t k = low; k <= last && !budget_.spent(); ++k)
        store(static_cast<int>(k), {static_cast<int>(first + (k - low))});
      return EntryResult::kNext;
    }
    for (int64_t k = low; k <= high && !budget_.spent(); ++k) {
      std::vector<int> seq = values;
      seq.back() += static_cast<int>(k - low);  // at most 0x10FFFF + 0xFFFF
      store(static_cast<int>(k), std::move(seq));
    }
    return EntryResult::kNext;
  }

  // The elements of "[ ... ]" after a range's codes; returns the index after "]" (or at the
  // section's end marker, which is left for the caller).
  size_t read_range_array(size_t m, int low, int high, const char* end_marker) {
    const size_t n = tokens_.size();
    int64_t k = low;
    while (m < n && tokens_[m] != "]" && tokens_[m] != end_marker) {
      const std::string& element = tokens_[m];
      if (is_string_token(element)) {
        if (k <= high) {
          std::vector<int> values;
          if (utf16be_to_codepoints(element, values)) store(static_cast<int>(k), std::move(values));
        }
        ++k;
      }
      ++m;
    }
    if (m < n && tokens_[m] == "]") ++m;
    return m;
  }

  const std::vector<std::string>& tokens_;
  CodeToUnicodeMap& map_;
  ValueBudget& budget_;
};

}  // namespace

CodeToUnicodeMap parse_tounicode_cmap(const std::vector<uint8_t>& data) {
  CodeToUnicodeMap map;
  if (data.empty() || looks_binary(data)) return map;
  const std::vector<std::string> tokens = tokenize_cmap(data, /*literal_strings=*/true);
  apply_usecmap(tokens, map);

  ValueBudget budget(limits::max_cmap_values());
  SectionReader reader(tokens, map, budget);
  const size_t n = tokens.size();
  size_t i = 0;
  while (i < n && !budget.spent()) {
    const std::string& t = tokens[i];
    if (t == "begincodespacerange") {
      size_t end = find_token(tokens, i + 1, "endcodespacerange");
      if (end >= n) break;
      i = end + 1;
    } else if (t == "beginbfchar") {
      i = reader.read(i, SectionKind::kBfChar, "endbfchar");
    } else if (t == "begincidchar") {
      i = reader.read(i, SectionKind::kCidChar, "endcidchar");
    } else if (t == "beginbfrange") {
      i = reader.read(i, SectionKind::kBfRange, "endbfrange");
    } else if (t == "begincidrange") {
      i = reader.read(i, SectionKind::kCidRange, "endcidrange");
    } else {
      ++i;
    }
  }
  return map;
}

}  // namespace KorExtract
