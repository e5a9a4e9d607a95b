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
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace KorExtract {
namespace {

struct ChainFilter {
  std::string name;
  DecodeParms parms;
};

// The filter names of a /Filter value: one name, or an array of them (other items are passed
// over). More than the chain limit are not collected: such a chain is refused as a whole, so
// the caller only needs to see that the limit was passed.
std::vector<std::string> filter_names_of(std::string_view text, const PdfValue& value) {
  std::vector<std::string> names;
  auto add = [&](const PdfValue& name) {
    if (name.kind != PdfValueKind::kName || name.end - name.begin < 2) return true;
    const std::string_view raw = text.substr(name.begin + 1, name.end - name.begin - 1);
    names.push_back(expand_filter_name(decode_pdf_name(raw)));
    return names.size() <= limits::kDefaultMaxFilterChain;
  };
  if (value.kind == PdfValueKind::kName) {
    add(value);
  } else if (value.kind == PdfValueKind::kArray) {
    for_each_array_item(text, value, add);
  }
  return names;
}

// Stands for a /Filter that names its filters through a reference that cannot be followed: no
// decoder has this name, so the stream gives nothing rather than its encoded bytes as data.
constexpr const char* kUnreadableFilter = "(unreadable /Filter)";

std::vector<std::string> read_filter_names(const std::string& dict, KorPdfDocument* doc) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, "/Filter");
  if (!entry) return {};
  if (entry->value.kind != PdfValueKind::kReference) return filter_names_of(dict, entry->value);
  // An indirect /Filter: read its object once. A filter object inside an object stream whose
  // own /Filter is indirect would come back here; one level is all real files use.
  static thread_local int resolving = 0;
  const int num = entry->value.ref_num;
  if (doc == nullptr || num <= 0 || resolving > 0) return {kUnreadableFilter};
  ++resolving;
  KorPdfObject obj;
  try {
    obj = doc->read_obj(num);
  } catch (...) {
    --resolving;
    throw;
  }
  --resolving;
  std::vector<std::string> names = filter_names_of(obj.body, read_pdf_value(obj.body, 0));
  if (names.empty()) return {kUnreadableFilter};
  return names;
}

std::string referenced_parms(int num, KorPdfDocument* doc) {
  if (doc == nullptr || num <= 0) return std::string();
  KorPdfObject obj = doc->read_obj(num);
  if (!obj.dict.empty()) return obj.dict;
  return extract_first_dict(obj.body);
}

// The parameters one value of /DecodeParms gives: a dictionary in place or through a
// reference; anything else (null included) gives none, an empty text.
std::string parms_of(const std::string& dict, const PdfValue& value, KorPdfDocument* doc) {
  if (value.kind == PdfValueKind::kDict) return std::string(value.text_in(dict));
  if (value.kind == PdfValueKind::kReference) return referenced_parms(value.ref_num, doc);
  return std::string();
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
  std::optional<PdfDictEntry> entry = find_dict_entry(dict, "/DecodeParms");
  if (!entry) entry = find_dict_entry(dict, "/DP");
  if (!entry || !entry->value.found()) return {};
  const PdfValue& value = entry->value;
  // A dictionary that does not close is no parameters at all.
  if (value.kind == PdfValueKind::kDict && !value.closed) return {};
  if (value.kind != PdfValueKind::kArray) return {parms_of(dict, value, doc)};
  std::vector<std::string> result;
  for_each_array_item(dict, value, [&](const PdfValue& item) {
    if (item.kind == PdfValueKind::kDict && !item.closed) return false;
    result.push_back(parms_of(dict, item, doc));
    return result.size() < max_entries;
  });
  return result;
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

std::vector<std::string> stream_filter_names(const std::string& dict) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, "/Filter");
  if (!entry) return {};
  return filter_names_of(dict, entry->value);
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
