#include "pdf/stream_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include "pdf/byte_classes.h"
#include "pdf/decode_budget.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/ascii85_decode.h"
#include "pdf/filters/ascii_hex_decode.h"
#include "pdf/filters/lzw_decode.h"
#include "pdf/filters/predictors.h"
#include "pdf/filters/run_length_decode.h"
#include "pdf/inflate.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"

namespace KorExtract {
namespace {

struct ChainFilter {
  std::string name;
  DecodeParms parms;
};

bool starts_with_at(const std::string& text, size_t pos, const char* word) {
  const size_t len = std::strlen(word);
  return pos <= text.size() && text.size() - pos >= len && text.compare(pos, len, word) == 0;
}

// First occurrence of key followed by a name terminator; npos when none (an occurrence at the
// very end of the text also gives npos). Keeps "/FilterX" from counting as "/Filter".
size_t find_key_before_terminator(const std::string& text, const std::string& key) {
  // An occurrence at the very end is the last possible one, so no earlier one qualified.
  const size_t pos = find_key_with_boundary(text, key);
  return pos != std::string::npos && pos + key.size() < text.size() ? pos : std::string::npos;
}

size_t name_end(const std::string& text, size_t pos) {
  while (pos < text.size() && !is_name_terminator(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// The filter names of the chain, expanded. More than the chain limit are not collected: such a
// chain is refused as a whole, so the caller only needs to see that the limit was passed.
// The filter names of a /Filter value at pos: one name, or an array of them.
std::vector<std::string> filter_names_at(const std::string& text, size_t pos) {
  std::vector<std::string> names;
  if (pos >= text.size()) return names;
  if (text[pos] == '/') {
    const size_t end = name_end(text, pos + 1);
    if (end > pos + 1) names.push_back(expand_filter_name(text.substr(pos + 1, end - pos - 1)));
    return names;
  }
  if (text[pos] != '[') return names;
  ++pos;
  while (pos < text.size() && text[pos] != ']') {
    if (text[pos] != '/') {
      ++pos;  // white space, numbers and references inside the array are passed over
      continue;
    }
    const size_t end = name_end(text, pos + 1);
    if (end > pos + 1) {
      names.push_back(expand_filter_name(text.substr(pos + 1, end - pos - 1)));
      if (names.size() > limits::kDefaultMaxFilterChain) return names;
    }
    pos = end;
  }
  return names;
}

bool read_reference_at(const std::string& text, size_t pos, long long& num, size_t* end);

// Stands for a /Filter that names its filters through a reference that cannot be followed: no
// decoder has this name, so the stream gives nothing rather than its encoded bytes as data.
constexpr const char* kUnreadableFilter = "(unreadable /Filter)";

std::vector<std::string> read_filter_names(const std::string& dict, KorPdfDocument* doc) {
  size_t pos = find_key_before_terminator(dict, "/Filter");
  if (pos == std::string::npos) return {};
  pos = skip_text_space(dict, pos + 7);
  long long num = 0;
  size_t end = 0;
  if (pos >= dict.size() || !read_reference_at(dict, pos, num, &end)) {
    return filter_names_at(dict, pos);
  }
  // An indirect /Filter: read its object once. A filter object inside an object stream whose
  // own /Filter is indirect would come back here; one level is all real files use.
  static thread_local int resolving = 0;
  if (doc == nullptr || num <= 0 || num > INT_MAX || resolving > 0) return {kUnreadableFilter};
  ++resolving;
  KorPdfObject obj;
  try {
    obj = doc->read_obj(static_cast<int>(num));
  } catch (...) {
    --resolving;
    throw;
  }
  --resolving;
  std::vector<std::string> names = filter_names_at(obj.body, skip_text_space(obj.body, 0));
  if (names.empty()) return {kUnreadableFilter};
  return names;
}

// "N G R" at pos, each number with an optional sign and at least one digit; white space is
// allowed before G and before "R". On success *end is the byte after "R".
bool read_reference_at(const std::string& text, size_t pos, long long& num, size_t* end) {
  auto read_number = [&text](size_t& p, long long& value) {
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
      negative = text[p] == '-';
      ++p;
    }
    const size_t digits_start = p;
    long long v = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      if (v < LLONG_MAX / 10) v = v * 10 + (text[p] - '0');  // saturates: no such object exists
      ++p;
    }
    value = negative ? -v : v;
    return p > digits_start;
  };
  size_t p = pos;
  long long n = 0;
  long long g = 0;
  if (!read_number(p, n)) return false;
  p = skip_text_space(text, p);
  if (!read_number(p, g)) return false;
  p = skip_text_space(text, p);
  if (p >= text.size() || text[p] != 'R') return false;
  num = n;
  *end = p + 1;
  return true;
}

std::string referenced_parms(long long num, KorPdfDocument* doc) {
  if (doc == nullptr || num <= 0 || num > INT_MAX) return std::string();
  KorPdfObject obj = doc->read_obj(static_cast<int>(num));
  if (!obj.dict.empty()) return obj.dict;
  return extract_first_dict(obj.body);
}

std::vector<std::string> parse_parms_array(const std::string& dict, size_t pos,
                                           KorPdfDocument* doc, size_t max_entries) {
  std::vector<std::string> result;
  while (result.size() < max_entries) {
    pos = skip_text_space(dict, pos);
    if (pos >= dict.size() || dict[pos] == ']') return result;
    if (starts_with_at(dict, pos, "<<")) {
      std::string text;
      size_t end = 0;
      if (!extract_dict_at(dict, pos, text, &end)) return result;
      result.push_back(std::move(text));
      pos = end;
      continue;
    }
    if (starts_with_at(dict, pos, "null")) {
      result.emplace_back();
      pos += 4;
      continue;
    }
    long long num = 0;
    size_t end = 0;
    if (read_reference_at(dict, pos, num, &end)) {
      result.push_back(referenced_parms(num, doc));
      pos = end;
      continue;
    }
    result.emplace_back();
    while (pos < dict.size() && !is_text_space(static_cast<unsigned char>(dict[pos])) &&
           dict[pos] != ']') {
      ++pos;
    }
  }
  return result;
}

size_t saturating_sub(size_t a, size_t b) { return a > b ? a - b : 0; }

// Data of white space alone (NUL, a byte of damaged data, excepted).
bool is_blank(const std::vector<uint8_t>& data) {
  return std::all_of(data.begin(), data.end(), [](uint8_t c) { return c != 0 && is_pdf_space(c); });
}

// The entries of /DecodeParms, at most max_entries of them: decode_stream needs only one per
// filter, and each reference costs an object read, which a hostile array could repeat at will.
std::vector<std::string> read_parms_entries(const std::string& dict, KorPdfDocument* doc,
                                            size_t max_entries) {
  if (max_entries == 0) return {};
  size_t pos = find_dict_key(dict, "/DecodeParms");
  if (pos != std::string::npos) {
    pos += 12;
  } else {
    pos = find_key_before_terminator(dict, "/DP");
    if (pos == std::string::npos) return {};
    pos += 3;
  }
  // Only these four bytes, not text white space: which parameters a stream was decoded with
  // must not change for files already read.
  while (pos < dict.size() &&
         (dict[pos] == ' ' || dict[pos] == '\t' || dict[pos] == '\r' || dict[pos] == '\n')) {
    ++pos;
  }
  if (pos >= dict.size()) return {};
  if (starts_with_at(dict, pos, "<<")) {
    std::string text;
    if (!extract_dict_at(dict, pos, text, nullptr)) return {};
    return {std::move(text)};
  }
  if (dict[pos] == '[') return parse_parms_array(dict, pos + 1, doc, max_entries);
  long long num = 0;
  size_t end = 0;
  if (read_reference_at(dict, pos, num, &end)) return {referenced_parms(num, doc)};
  return {std::string()};
}

}  // namespace

std::string expand_filter_name(const std::string& name) {
  static const std::pair<const char*, const char*> kAbbreviations[] = {
      {"Fl", "FlateDecode"}, {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},
      {"LZW", "LZWDecode"},  {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"},
      {"DCT", "DCTDecode"},
  };
  for (const auto& [abbreviation, full] : kAbbreviations) {
    if (name == abbreviation) return full;
  }
  return name;
}

DecodeParms read_decode_parms(const std::string& parms) {
  DecodeParms p;
  if (parms.empty()) return p;
  p.predictor = find_int_after_key(parms, "/Predictor", 1);
  p.colors = find_int_after_key(parms, "/Colors", 1);
  p.bits_per_component = find_int_after_key(parms, "/BitsPerComponent", 8);
  p.bits_per_component = find_int_after_key(parms, "/BPC", p.bits_per_component);
  p.columns = find_int_after_key(parms, "/Columns", 1);
  p.early_change = find_int_after_key(parms, "/EarlyChange", 1);
  if (p.colors <= 0) p.colors = 1;
  if (p.bits_per_component <= 0) p.bits_per_component = 8;
  if (p.columns <= 0) p.columns = 1;
  if (p.predictor <= 0) p.predictor = 1;
  if (p.early_change != 0 && p.early_change != 1) p.early_change = 1;
  return p;
}

std::vector<std::string> parse_decode_parms(const std::string& dict, KorPdfDocument* doc) {
  return read_parms_entries(dict, doc, std::numeric_limits<size_t>::max());
}

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict,
                                   KorPdfDocument* doc, size_t max_output, bool* cut_at_bound,
                                   bool* failed) {
  if (cut_at_bound != nullptr) *cut_at_bound = false;
  if (failed != nullptr) *failed = false;
  auto fail = [failed]() -> std::vector<uint8_t> {
    if (failed != nullptr) *failed = true;
    return {};
  };
  const std::vector<std::string> names = read_filter_names(dict, doc);
  if (names.empty()) return raw;
  if (names.size() > limits::kDefaultMaxFilterChain) return fail();
  // A chain that cannot be decoded to its end gives nothing, so refuse it before any work.
  for (const std::string& name : names) {
    if (name != "FlateDecode" && name != "ASCIIHexDecode" && name != "ASCII85Decode" &&
        name != "RunLengthDecode" && name != "LZWDecode") {
      return fail();
    }
  }

  std::vector<ChainFilter> chain;
  chain.reserve(names.size());
  for (const std::string& name : names) chain.push_back(ChainFilter{name, DecodeParms{}});
  const std::vector<std::string> parms = read_parms_entries(dict, doc, chain.size());
  for (size_t i = 0; i < chain.size() && i < parms.size(); ++i) {
    chain[i].parms = read_decode_parms(parms[i]);
  }

  // One output budget for the whole chain, so that stacked filters cannot multiply a small
  // stream into an unbounded one.
  size_t remaining = std::min(limits::decode_output_budget(raw.size()), max_output);
  // With a document, the call's budget bounds the output too (the document's own outside any
  // call), so that streams decoded again and again stay linear in the file.
  DecodeBudget* const call = doc != nullptr ? thread_decode_budget() : nullptr;
  bool budget_bound = false;
  if (doc != nullptr) {
    const size_t left =
        call != nullptr ? call->left()
                        : saturating_sub(limits::call_decode_budget(doc->size),
                                         doc->decoded_bytes.load(std::memory_order_relaxed));
    if (left < remaining) {
      remaining = left;
      budget_bound = true;
    }
  }
  const size_t bound = remaining;
  struct Charge {
    KorPdfDocument* doc;
    DecodeBudget* call;
    size_t bytes = 0;
    ~Charge() {
      if (call != nullptr) {
        call->spend(bytes);
      } else if (doc != nullptr) {
        doc->decoded_bytes.fetch_add(bytes, std::memory_order_relaxed);
      }
    }
  } charge{doc, call};
  // A decode that the budget cuts short spends all that was left: it did that much work, and
  // every later stream would do it again. Inside a call the call then fails with the budget's
  // error, rather than going on without the stream's text.
  auto stop_call_if_budget_cut = [&] {
    if (!budget_bound || call == nullptr) return;
    charge.bytes = remaining;
    call->throw_spent();
  };
  // The first filter reads the raw bytes without a copy of them.
  std::vector<uint8_t> data;
  const std::vector<uint8_t>* input = &raw;
  for (const ChainFilter& filter : chain) {
    const std::string& name = filter.name;
    const bool had_input = !input->empty();
    bool cut_short = false;
    bool over_limit = false;
    bool holds_nothing = false;  // Flate data that is no data, or gives no byte at its end
    if (name == "FlateDecode" && is_blank(*input)) {
      // Only the line ends before "endstream" (a /Length 0 stream read up to that keyword):
      // no data, which the inflater would read as a block of garbage.
      data.clear();
      holds_nothing = true;
    } else if (name == "FlateDecode") {
      // Data cut short or damaged gives what it held before that point, as other readers
      // show it. Output that would pass the bound gives nothing: such a failure did as much
      // work as the bound allowed, and is charged so.
      InflateResult inflated = KorInflate::inflate(*input, remaining);
      over_limit = inflated.over_limit;
      if (over_limit && cut_at_bound != nullptr) *cut_at_bound = true;
      if (over_limit) {
        charge.bytes = remaining;
        stop_call_if_budget_cut();
      }
      cut_short = !inflated.complete;
      holds_nothing = inflated.complete && inflated.bytes.empty();
      data = std::move(inflated.bytes);
    } else if (name == "ASCIIHexDecode") {
      data = ascii_hex_decode(*input, remaining);
    } else if (name == "ASCII85Decode") {
      data = ascii85_decode(*input, remaining);
    } else if (name == "RunLengthDecode") {
      data = run_length_decode(*input, remaining);
    } else {
      data = lzw_decode(*input, filter.parms.early_change, remaining);
    }
    input = &data;
    remaining = saturating_sub(remaining, data.size());
    if (name == "FlateDecode" || name == "LZWDecode") {
      data = undo_predictor(std::move(data), filter.parms, cut_short);
    }
    if (data.empty() && had_input && !holds_nothing) {
      // Flate data that holds nothing decodable is damaged, not cut by the budget.
      if (name != "FlateDecode" || over_limit) stop_call_if_budget_cut();
      return fail();
    }
    charge.bytes = std::max(charge.bytes, std::min(data.size(), bound));
  }
  return data;
}

}  // namespace KorExtract
