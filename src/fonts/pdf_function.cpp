/*
 * Reads PDF functions of type 2 (exponential) and type 0 (sampled) into the function fields of a
 * KorColorSpaceDef, and evaluates them for one input value. load_function_object resolves a
 * reference or takes an inline dictionary, and decodes a referenced stream's samples once per
 * document through the derived-value caches. It hands both to parse_function, which dispatches on
 * /FunctionType. eval_pdf_function clamps the input to the domain, maps it to 0..1, evaluates,
 * then clamps each output to /Range. Other function types, and a sampled function that fails any
 * check while reading, leave the definition untouched.
 */
#include "fonts/pdf_function.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>

#include "fonts/dict_entries.h"
#include "fonts/derived_value_caches.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

namespace {

using Entries = std::map<std::string, std::string>;

// An integer written in full: "2" passes, "2.0" and "2 0 R" do not.
bool parse_int_in_full(const std::string& text, int& out) {
  // Trailing text and values outside int are rejected: for "2 0 R" the parse stops at the space,
  // so end differs from s + size.
  if (text.empty()) return false;
  const char* s = text.c_str();
  char* end = nullptr;
  const long v = kv_strtol(s, &end, 10);
  if (end == s || end != s + text.size() || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool int_entry(const Entries& entries, const std::string& key, int& out) {
  const auto it = entries.find(key);
  return it != entries.end() && parse_int_in_full(it->second, out);
}

float clamp_to(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Lengthens values to n by repeating the last one; an empty array becomes n copies of fill.
void widen(std::vector<float>& values, size_t n, float fill) {
  // For example, C1 [0.5] widened to 3 gives [0.5 0.5 0.5], and an absent C0 widened to 3 gives [0
  // 0 0].
  if (values.size() < n) values.resize(n, values.empty() ? fill : values.back());
}

void read_exponential(const Entries& entries, int outputs, KorColorSpaceDef& cs) {
  std::vector<float> c0 = get_float_array(entries, "C0");
  std::vector<float> c1 = get_float_array(entries, "C1");
  // With no output count from the caller, the longer of C0 and C1 sets it, with a minimum of 1.
  if (outputs <= 0) outputs = static_cast<int>(std::max<size_t>({c0.size(), c1.size(), 1}));
  widen(c0, static_cast<size_t>(outputs), 0.0f);
  widen(c1, static_cast<size_t>(outputs), 1.0f);
  std::vector<float> domain = get_float_array(entries, "Domain");
  // A /Domain shorter than two numbers falls back to 0..1; a longer one is kept, and
  // eval_pdf_function reads only its first pair.
  if (domain.size() < 2) domain = {0.0f, 1.0f};
  float exponent = 1.0f;
  const auto n = entries.find("N");
  // An absent or non-numeric /N gives exponent 1, a linear blend of C0 and C1.
  if (n == entries.end() || !parse_float_strict(n->second, exponent)) exponent = 1.0f;

  cs.has_function = true;
  cs.function_type = 2;
  cs.function_inputs = 1;
  cs.function_outputs = outputs;
  cs.exponent = exponent;
  cs.domain = std::move(domain);
  cs.range = get_float_array(entries, "Range");
  cs.c0 = std::move(c0);
  cs.c1 = std::move(c1);
  // The sampled fields are cleared so that a definition reused from a type 0 function carries no
  // table.
  cs.size.clear();
  cs.bits_per_sample = 0;
  cs.encode.clear();
  cs.decode.clear();
  cs.samples.clear();
}

// a * b in 64 bits; false when it does not fit.
bool multiply(uint64_t a, uint64_t b, uint64_t& out) {
  // For a = b = 2^32, b exceeds (2^64 - 1) / a, so this returns false rather than wrapping to 0.
  if (a != 0 && b > UINT64_MAX / a) return false;
  out = a * b;
  return true;
}

void read_sampled(const Entries& entries, const std::vector<uint8_t>& sample_bytes, int inputs,
                  int outputs, KorColorSpaceDef& cs) {
  const auto size_entry = entries.find("Size");
  if (size_entry == entries.end() || size_entry->second.empty() || size_entry->second[0] != '[') {
    return;
  }
  std::vector<int32_t> size;
  // Items that are not whole integers are dropped instead of failing the function, so [2 x 3]
  // reads as size [2 3].
  for (const std::string& item : tokenize_array_text(size_entry->second)) {
    int v = 0;
    if (parse_int_in_full(item, v)) size.push_back(v);
  }
  if (size.empty() || *std::min_element(size.begin(), size.end()) < 1) return;
  int bits = 0;
  if (!int_entry(entries, "BitsPerSample", bits) || bits < 1 || bits > 32) return;

  // The input count comes from the caller, else from the number of /Size entries. The output count
  // is half the /Range length, else the caller's count, else 1.
  const size_t m = inputs >= 1 ? static_cast<size_t>(inputs) : size.size();
  std::vector<float> range = get_float_array(entries, "Range");
  const size_t n = range.size() / 2 >= 1 ? range.size() / 2
                                         : static_cast<size_t>(outputs >= 1 ? outputs : 1);

  // The table's size is checked before anything is sized by the file's counts.
  uint64_t count = 1;
  // For example, /Size [256] with 3 outputs at 8 bits gives 256 samples, 6144 bits and 768 bytes;
  // a stream shorter than that leaves cs untouched.
  for (int32_t s : size) {
    if (!multiply(count, static_cast<uint64_t>(s), count)) return;
  }
  uint64_t bits_total = 0;
  if (!multiply(count, static_cast<uint64_t>(n) * static_cast<uint64_t>(bits), bits_total) ||
      bits_total == 0 || bits_total > UINT64_MAX - 7) {
    return;
  }
  const uint64_t bytes_needed = (bits_total + 7) / 8;
  if (sample_bytes.size() < bytes_needed) return;

  std::vector<float> domain = get_float_array(entries, "Domain");
  // A /Domain or /Encode of the wrong length is replaced as a whole. The default encode maps each
  // input onto 0..Size-1, e.g. [0 255] for Size 256.
  if (domain.size() != 2 * m) {
    domain.clear();
    for (size_t i = 0; i < m; ++i) domain.insert(domain.end(), {0.0f, 1.0f});
  }
  std::vector<float> encode = get_float_array(entries, "Encode");
  if (encode.size() != 2 * m) {
    encode.clear();
    for (size_t i = 0; i < m; ++i) {
      const int32_t s = i < size.size() ? size[i] : 1;
      encode.insert(encode.end(), {0.0f, static_cast<float>(std::max(s - 1, 0))});
    }
  }
  std::vector<float> decode = get_float_array(entries, "Decode");
  if (decode.size() != 2 * n) {
    // /Decode falls back to /Range when that has the right length, else to 0..1 for each output.
    if (range.size() == 2 * n) {
      decode = range;
    } else {
      decode.clear();
      for (size_t k = 0; k < n; ++k) decode.insert(decode.end(), {0.0f, 1.0f});
    }
  }

  cs.has_function = true;
  cs.function_type = 0;
  cs.function_outputs = static_cast<int32_t>(n);
  cs.function_inputs = static_cast<int32_t>(m);
  cs.exponent = 1.0f;
  cs.domain = std::move(domain);
  cs.range = std::move(range);
  cs.c0.clear();
  cs.c1.clear();
  cs.size = std::move(size);
  cs.bits_per_sample = bits;
  cs.encode = std::move(encode);
  cs.decode = std::move(decode);
  // Only the bytes the table needs are kept; any trailing stream bytes are dropped.
  cs.samples.assign(sample_bytes.begin(),
                    sample_bytes.begin() + static_cast<std::ptrdiff_t>(bytes_needed));
}

// Sample (position, output) as a fraction of its largest value; false past the table. The bit
// position is computed with overflow checks, since a hand-made value need not be consistent.
bool sample_value(const KorColorSpaceDef& cs, uint64_t position, uint64_t output, float& value) {
  if (cs.bits_per_sample < 1 || cs.bits_per_sample > 32 || cs.function_outputs < 1) return false;
  const uint64_t bits = static_cast<uint64_t>(cs.bits_per_sample);
  const uint64_t available = static_cast<uint64_t>(cs.samples.size()) * 8;
  uint64_t index = 0, first_bit = 0;
  // The bit index is (position × outputs + output) × bits. For example, position 2, output 1, 3
  // outputs and 8 bits give bit 56, which needs at least 64 bits of samples.
  if (!multiply(position, static_cast<uint64_t>(cs.function_outputs), index) ||
      index > UINT64_MAX - output || !multiply(index + output, bits, first_bit) ||
      bits > available || first_bit > available - bits) {
    return false;
  }
  uint64_t v = 0;
  // Bits are read most significant first and may cross byte boundaries, matching how the samples
  // are packed.
  for (uint64_t b = first_bit; b < first_bit + bits; ++b) {
    v = (v << 1) | ((cs.samples[b / 8] >> (7 - b % 8)) & 1u);
  }
  // Values are scaled by 2^bits - 1, so an 8-bit 255 gives 1.0 and 128 about 0.502. At 32 bits the
  // shift still fits in 64 bits.
  const uint64_t largest = (uint64_t{1} << bits) - 1;
  value = static_cast<float>(static_cast<double>(v) / static_cast<double>(largest));
  return true;
}

bool eval_sampled(const KorColorSpaceDef& cs, float t, std::vector<float>& out) {
  // Only one-input tables are evaluated; any other shape makes evaluation fail.
  if (cs.function_inputs != 1 || cs.function_outputs < 1 || cs.size.size() != 1 ||
      cs.size[0] < 1 || cs.bits_per_sample < 1 || cs.samples.empty()) {
    return false;
  }
  const int64_t s = cs.size[0];
  // The table must hold every output of every sample before out is sized by the count.
  uint64_t table_bits = 0;
  if (cs.bits_per_sample > 32 ||
      !multiply(static_cast<uint64_t>(s) * static_cast<uint64_t>(cs.bits_per_sample),
                static_cast<uint64_t>(cs.function_outputs), table_bits) ||
      table_bits > static_cast<uint64_t>(cs.samples.size()) * 8) {
    return false;
  }
  float e0 = 0, e1 = static_cast<float>(s - 1);
  if (cs.encode.size() >= 2) {
    e0 = cs.encode[0];
    e1 = cs.encode[1];
  }
  // t in 0..1 is mapped by the first /Encode pair and clamped to the table. For example, Size 256
  // with the default encode 0..255 and t 0.5 gives e 127.5.
  const float e = clamp_to(e0 + t * (e1 - e0), 0.0f, static_cast<float>(s - 1));
  // A NaN input or encoding must not reach the index.
  if (!std::isfinite(e)) return false;
  // Values are interpolated linearly between neighbours: e 127.5 reads samples 127 and 128 with f
  // 0.5, and at the last sample j equals i.
  const double floor_e = std::floor(static_cast<double>(e));
  if (floor_e < 0 || floor_e >= static_cast<double>(s)) return false;
  const int64_t i = static_cast<int64_t>(floor_e);
  const int64_t j = std::min<int64_t>(i + 1, s - 1);
  const float f = e - static_cast<float>(i);
  const size_t n = static_cast<size_t>(cs.function_outputs);
  out.assign(n, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    float vi = 0, vj = 0;
    if (!sample_value(cs, static_cast<uint64_t>(i), k, vi) ||
        !sample_value(cs, static_cast<uint64_t>(j), k, vj)) {
      return false;
    }
    float v = vi + (vj - vi) * f;
    // Each interpolated fraction is mapped through its /Decode pair when one is present, e.g. 0.5
    // with [0 100] gives 50.
    if (cs.decode.size() >= 2 * k + 2) {
      v = cs.decode[2 * k] + v * (cs.decode[2 * k + 1] - cs.decode[2 * k]);
    }
    out[k] = v;
  }
  return true;
}

bool eval_exponential(const KorColorSpaceDef& cs, float t, std::vector<float>& out) {
  if (cs.function_outputs < 1) return false;
  // A zero or non-finite exponent falls back to 1.
  const float p = std::isfinite(cs.exponent) && cs.exponent != 0.0f ? cs.exponent : 1.0f;
  // A negative exponent near t = 0 can exceed float's range: saturate rather than narrow.
  const float y = saturating_float(std::pow(static_cast<double>(t), static_cast<double>(p)));
  const size_t n = static_cast<size_t>(cs.function_outputs);
  out.assign(n, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    const float a = k < cs.c0.size() ? cs.c0[k] : 0.0f;
    const float b = k < cs.c1.size() ? cs.c1[k] : 1.0f;
    out[k] = a + y * (b - a);
  }
  return true;
}

}  // namespace

void parse_function(const std::string& dict_text, const std::vector<uint8_t>& sample_bytes,
                    int inputs, int outputs, KorColorSpaceDef& cs) {
  if (dict_text.empty()) return;
  // Declared arities above kMaxFunctionArity reject the function before anything is parsed.
  if (inputs > limits::kMaxFunctionArity || outputs > limits::kMaxFunctionArity) return;
  const Entries entries = parse_dict_entries(dict_text);
  int type = -1;
  // A /FunctionType that is not a whole integer leaves cs untouched.
  if (entries.empty() || !int_entry(entries, "FunctionType", type)) return;
  if (type == 2) {
    read_exponential(entries, outputs, cs);
  } else if (type == 0) {
    read_sampled(entries, sample_bytes, inputs, outputs, cs);
  }
}

void load_function_object(const std::string& value_text, KorPdfDocument* doc, int inputs,
                          int outputs, KorColorSpaceDef& cs, int depth) {
  // depth bounds the nesting of colour spaces that lead here; at the limit nothing is read.
  if (depth >= limits::kMaxColorSpaceDepth) return;
  const std::string t = trim_whitespace(value_text);
  if (t.empty()) return;
  int id = 0;
  // A reference can be followed only with a document; without one, a reference matches neither
  // form and is ignored.
  if (doc != nullptr && parse_obj_ref_text(t, id)) {
    const auto obj_held = doc->read_shared_obj(id);
    const KorPdfObject& obj = *obj_held;
    const std::string dict = obj.dict.empty() ? extract_first_dict(obj.body) : obj.dict;
    // Decoded once per document, however many colour spaces name the function. As for ICC
    // profiles, a build is never waited for: the caller may hold the document mutex.
    std::shared_ptr<const std::vector<uint8_t>> samples;
    auto& cache = derived_value_caches(*doc).function_samples_cache;
    if (!find_cached_derived_value(*doc, cache, id, samples)) {
      std::vector<uint8_t> bytes;
      // An object without a stream publishes an empty table, so a type 0 function there fails its
      // size check.
      if (obj.has_stream && !obj.stream.empty()) {
        bytes = decode_stream(obj.stream, dict, doc);
        // When decoding yields nothing, the raw stream bytes are used as samples.
        if (bytes.empty()) bytes = obj.stream;
      }
      samples = publish_derived_value(
          *doc, cache, id, std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
    }
    parse_function(dict, *samples, inputs, outputs, cs);
  } else if (t.compare(0, 2, "<<") == 0) {
    // An inline dictionary carries no stream, so a sampled function written in place gets no
    // samples and is not read, while an exponential one is.
    parse_function(t, {}, inputs, outputs, cs);
  }
}

bool eval_pdf_function(const KorColorSpaceDef& cs, float x, std::vector<float>& out) {
  if (!cs.has_function || (cs.function_type != 0 && cs.function_type != 2)) return false;
  float d0 = 0, d1 = 1;
  if (cs.domain.size() >= 2) {
    d0 = cs.domain[0];
    d1 = cs.domain[1];
  }
  // x is clamped into the domain, in either order, and mapped to 0..1. For example, domain [0 10]
  // with x 2.5 gives t 0.25, and a domain narrower than 1e-6 maps every x to 0.
  x = clamp_to(x, std::min(d0, d1), std::max(d0, d1));
  const float t =
      std::fabs(d1 - d0) > 0.000001f ? clamp_to((x - d0) / (d1 - d0), 0.0f, 1.0f) : 0.0f;
  const bool ok = cs.function_type == 2 ? eval_exponential(cs, t, out) : eval_sampled(cs, t, out);
  if (!ok) return false;
  // Outputs are clamped only where /Range gives a pair, and each pair may be written in either
  // order.
  for (size_t k = 0; k < out.size() && 2 * k + 1 < cs.range.size(); ++k) {
    const float lo = std::min(cs.range[2 * k], cs.range[2 * k + 1]);
    const float hi = std::max(cs.range[2 * k], cs.range[2 * k + 1]);
    out[k] = clamp_to(out[k], lo, hi);
  }
  return true;
}

}  // namespace KorExtract
