// Applying a stream's /Filter chain and predictors to its raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

class KorPdfDocument;

struct DecodeParms {
  int predictor = 1;
  int colors = 1;
  int bits_per_component = 8;
  int columns = 1;
  int early_change = 1;
};

// The decoded bytes; empty for an unsupported filter or damaged data. Flate data cut short or
// damaged gives what it holds up to that point, as other readers show it. doc may be null; it
// is used only to read a /DecodeParms entry given by reference. All filters of one call share
// the output budget limits::decode_output_budget(raw.size()), or max_output when that is
// smaller; Flate output stops at it, other output beyond it counts as damaged data, and a chain
// longer than limits::kDefaultMaxFilterChain decodes to nothing. cut_at_bound, when given,
// becomes true when the output stopped at a bound: the bytes are then only the start of the
// stream's data. failed, when given, becomes true when the chain could not be decoded (an
// unknown filter, data that gives nothing); a Flate stream read to its end that holds no
// bytes, or whose data is only white space, is empty, not failed.
std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict,
                                   KorPdfDocument* doc, size_t max_output = SIZE_MAX,
                                   bool* cut_at_bound = nullptr, bool* failed = nullptr);

// The filters a stream dictionary's /Filter names, written in place (a name or an array of
// names), decoded and with abbreviations expanded.
std::vector<std::string> stream_filter_names(const std::string& dict);

// One dictionary text per /DecodeParms entry (empty for null or unreadable entries).
std::vector<std::string> parse_decode_parms(const std::string& dict, KorPdfDocument* doc);
// The five parameters of one dictionary text, with out-of-range values set to their defaults.
DecodeParms read_decode_parms(const std::string& parms);
// Full name of an abbreviated filter name ("Fl", "AHx", ...); other names unchanged.
std::string expand_filter_name(const std::string& name);

}  // namespace KorExtract
