#include "fonts/cid_widths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "fonts/font_limits.h"
#include "fonts/resolved_values.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {
namespace {

struct WidthToken {
  enum Kind { open, close, number } kind;
  double value = 0;
};

// The array read as brackets and numbers, references resolved; names, strings, dictionaries
// and keywords are passed over. Brackets stand alone rather than as containers, so that a
// damaged array still reads entry by entry.
class WidthTokens {
 public:
  explicit WidthTokens(KorPdfDocument& doc) : doc_(doc) {}

  std::vector<WidthToken> read(const std::string& text) {
    PdfLexer lex(text);
    for (PdfToken tok = lex.next(); tok.kind != PdfTokenKind::kEnd && spend(); tok = lex.next()) {
      if (tok.kind == PdfTokenKind::kArrayOpen) {
        tokens_.push_back({WidthToken::open});
      } else if (tok.kind == PdfTokenKind::kArrayClose) {
        tokens_.push_back({WidthToken::close});
      } else if (tok.kind == PdfTokenKind::kWord) {
        add(resolve_value(doc_, text, lex.value_from(tok)), true);
      }
    }
    return std::move(tokens_);
  }

 private:
  bool spend() {
    if (visits_ >= kMaxCidWidthItems) return false;
    ++visits_;
    return true;
  }

  // A referenced array stands for its numbers between brackets; an array inside it is no
  // width and is passed over.
  void add(const ResolvedValue& r, bool array_allowed) {
    double v = 0;
    if (value_number(r.text, r.value, v)) {
      tokens_.push_back({WidthToken::number, v});
    } else if (array_allowed && r.value.kind == PdfValueKind::kArray) {
      tokens_.push_back({WidthToken::open});
      for_each_array_item(r.text, r.value, [&](const PdfValue& item) {
        if (!spend()) return false;
        add(resolve_value(doc_, r.text, item), false);
        return true;
      });
      tokens_.push_back({WidthToken::close});
    }
  }

  KorPdfDocument& doc_;
  std::vector<WidthToken> tokens_;
  size_t visits_ = 0;
};

// A CID as strtol reads the number's text: truncated, and far outside the CID space when huge.
long token_cid(const WidthToken& t) {
  const double limit = 1e15;
  return static_cast<long>(std::trunc(std::clamp(t.value, -limit, limit)));
}

float token_width(const WidthToken& t) { return saturating_float(t.value / 1000.0); }

// One entry of the array: the CIDs lo..hi take w. A list's items are entries of one CID.
struct WidthRange {
  long lo, hi;
  float w;
};

// The entry a renderer finds for cid: it sorts the entries by their first CID (entries of one
// first CID keep their order) and searches them by halves, so that overlapping ranges may
// send the search past the one that holds cid. Null when the search finds none.
const WidthRange* renderer_entry(const std::vector<WidthRange>& sorted, long cid) {
  size_t lo = 0, hi = sorted.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo - 1) / 2;
    if (cid < sorted[mid].lo) {
      hi = mid;
    } else if (cid > sorted[mid].hi) {
      lo = mid + 1;
    } else {
      return &sorted[mid];
    }
  }
  return nullptr;
}

}  // namespace

void parse_cid_widths(KorPdfDocument& doc, const std::string& w_array_text,
                      FontWidthMap& widths) {
  const std::vector<WidthToken> tokens = WidthTokens(doc).read(w_array_text);
  std::vector<WidthRange> entries;
  size_t budget = kMaxCidWidthStores;
  auto is_number = [&](size_t i) { return tokens[i].kind == WidthToken::number; };
  size_t i = 0;
  while (i < tokens.size() && budget > 0) {
    if (!is_number(i)) {
      ++i;
      continue;
    }
    long c = token_cid(tokens[i]);
    if (i + 1 >= tokens.size()) break;
    if (tokens[i + 1].kind == WidthToken::open) {
      i += 2;
      while (i < tokens.size() && tokens[i].kind != WidthToken::close && budget > 0) {
        if (is_number(i)) {
          entries.push_back({c, c, token_width(tokens[i])});
          --budget;
          if (c < kMaxCidWidthCode + 1) ++c;  // no overflow however long the list
        }
        ++i;
      }
      ++i;  // the closing "]"
      continue;
    }
    if (i + 2 >= tokens.size()) break;
    // A "]" where a number should stand reads as 0, as strtod reads it.
    const long c2 = is_number(i + 1) ? token_cid(tokens[i + 1]) : 0;
    const float w = is_number(i + 2) ? token_width(tokens[i + 2]) : 0.0f;
    // A reversed range holds no CID, but takes its place in the search.
    const long stored = std::min(c2, kMaxCidWidthCode) - std::max(c, 0L) + 1;
    budget -= std::min<size_t>(budget, static_cast<size_t>(std::max(stored, 1L)));
    entries.push_back({c, c2, w});
    i += 3;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const WidthRange& a, const WidthRange& b) { return a.lo < b.lo; });
  // Negative CIDs would land on the reserved keys -1 and -2; only the CID space is walked.
  for (const WidthRange& e : entries) {
    for (long cid = std::max(e.lo, 0L); cid <= std::min(e.hi, kMaxCidWidthCode); ++cid) {
      if (const WidthRange* found = renderer_entry(entries, cid)) {
        widths[static_cast<int>(cid)] = found->w;
      }
    }
  }
}

}  // namespace KorExtract
