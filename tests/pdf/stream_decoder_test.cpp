#include "pdf/stream_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/filters/filter_test_bytes.h"
#include "pdf/limits.h"
#include "support/corpus.h"
#include "support/pdf_builder.h"
#include "support/requirements.h"

namespace KorExtract {
namespace {

using korvane_test::bytes_of;
using korvane_test::lzw_run;
using korvane_test::text_of;
using Bytes = std::vector<uint8_t>;

Bytes zlib_compress(const Bytes& data, int level = 9) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level),
            Z_OK);
  out.resize(size);
  return out;
}

// Everything zlib's own inflate decodes from data that may end early or go wrong.
Bytes zlib_inflate_partial(const Bytes& data) {
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  Bytes out;
  Bytes chunk(1 << 16);
  zs.next_in = const_cast<Bytes::value_type*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  for (;;) {
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int r = inflate(&zs, Z_SYNC_FLUSH);
    out.insert(out.end(), chunk.begin(), chunk.end() - zs.avail_out);
    if (r != Z_OK || zs.avail_out != 0) break;
  }
  inflateEnd(&zs);
  return out;
}

// --- filter chain and names -------------------------------------------------------------

TEST(ExpandFilterName, AbbreviationsAndOthers) {
  const std::pair<const char*, const char*> cases[] = {
      {"Fl", "FlateDecode"},
      {"AHx", "ASCIIHexDecode"},
      {"A85", "ASCII85Decode"},
      {"LZW", "LZWDecode"},
      {"RL", "RunLengthDecode"},
      {"CCF", "CCITTFaxDecode"},
      {"DCT", "DCTDecode"},
      {"fl", "fl"},
      {"JPX", "JPX"},
      {"", ""},
      {"FlateDecode", "FlateDecode"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expand_filter_name(in), out) << in;
}

struct ChainCase {
  const char* dict;
  Bytes raw;
  Bytes expected;
};

TEST(DecodeStream, FilterChainSelection) {
  const Bytes raw = bytes_of("41 42>");
  const ChainCase cases[] = {
      {"<< /Length 6 >>", raw, raw},
      {"<< /Filter 12 0 R >>", raw, {}},  // a reference with no document to follow it
      {"<< /Filter [] >>", raw, raw},
      {"<< /Filter / >>", raw, raw},
      {"<< /Filter", raw, raw},
      {"<< /FilterX /AHx >>", raw, raw},  // not the key, and no later one
      {"<< /FilterX /RL /Filter /AHx >>", raw, bytes_of("AB")},
      {"<< /Filter /AHx >>", raw, bytes_of("AB")},
      {"<< /Filter/ASCIIHexDecode>>", raw, bytes_of("AB")},
      {"<< /Filter [ 3 0 R /AHx 7 ] >>", raw, bytes_of("AB")},
      {"<< /Filter [/AHx", raw, bytes_of("AB")},  // array cut off by the end of the text
      {"<< /Filter /DCTDecode >>", raw, {}},
      {"<< /Filter /CCF >>", raw, {}},
      {"<< /Filter /asciihexdecode >>", raw, {}},  // names are case-sensitive
      {"<< /Filter [/AHx /JPXDecode] >>", raw, {}},
      {"<< /Filter /AHx >>", {}, {}},
      {"<< /Filter /DCTDecode >>", {}, {}},
  };
  for (const ChainCase& c : cases)
    EXPECT_EQ(decode_stream(c.raw, c.dict, nullptr), c.expected) << c.dict;
}

TEST(DecodeStream, HexThenFlate) {
  const Bytes text = bytes_of("BT /F1 12 Tf (Hello) Tj ET");
  const Bytes raw = korvane_test::ascii_hex_encode(zlib_compress(text));
  EXPECT_EQ(decode_stream(raw, "<< /Filter [/AHx /Fl] >>", nullptr), text);
  // The other order cannot work: the hex digits are not a DEFLATE stream, so nothing decodes.
  EXPECT_EQ(decode_stream(raw, "<< /Filter [/Fl /AHx] >>", nullptr), Bytes{});
}

// Flate data cut short gives what it holds, as zlib gives it; predictor rows are kept whole
// up to the cut. Data that is no Flate stream at all gives nothing, not its raw bytes.
TEST(DecodeStream, FlateCutShortGivesWhatItHolds) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "BT /F1 12 Tf 72 " + std::to_string(700 - i) + " Td (Line) Tj ET\n";
  const Bytes full = zlib_compress(bytes_of(text), 6);
  const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2));
  const Bytes part = decode_stream(cut, "<< /Filter /FlateDecode >>", nullptr);
  EXPECT_EQ(part, zlib_inflate_partial(cut));
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(text_of(part), text.substr(0, part.size()));

  // Rows of 5 bytes under the PNG Up predictor: the rows before the cut decode.
  Bytes rows;
  for (int r = 0; r < 400; ++r)
    for (int c = 0; c < 5; ++c) rows.push_back(static_cast<uint8_t>(r * 7 + c));
  const Bytes predicted = korvane_test::png_predict(rows, 5);
  const Bytes zrows = zlib_compress(predicted, 6);
  const Bytes zcut(zrows.begin(), zrows.begin() + static_cast<std::ptrdiff_t>(zrows.size() * 2 / 3));
  const size_t held = zlib_inflate_partial(zcut).size();
  ASSERT_GT(held, 6u);
  const Bytes undone =
      decode_stream(zcut, "<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 5 >> >>", nullptr);
  EXPECT_EQ(undone, Bytes(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(held / 6 * 5)));
  // A complete stream still needs whole rows.
  Bytes extra = predicted;
  extra.push_back(2);
  EXPECT_TRUE(decode_stream(zlib_compress(extra), "<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 5 >> >>", nullptr).empty());

  EXPECT_TRUE(decode_stream(bytes_of("BT /F1 12 Tf (Hello) Tj ET"), "<< /Filter /FlateDecode >>",
                            nullptr)
                  .empty());
}

TEST(DecodeStream, FiltersThatLeaveNothingStopTheChain) {
  const ChainCase cases[] = {
      {"<< /Filter /A85 >>", bytes_of("87cURD~>"), {}},
      {"<< /Filter /A85 >>", bytes_of("87z"), {}},
      {"<< /Filter /RL >>", {5, 'a'}, {}},
      {"<< /Filter /AHx >>", bytes_of(">"), {}},
      {"<< /Filter [/RL /AHx] >>", {128}, {}},
      {"<< /Filter /LZW >>",
       {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01},
       bytes_of("-----A---B")},
      {"<< /Filter [/A85 /RL] >>", bytes_of("87cURDZ~>"), {}},  // "Hello" is a cut-short run
  };
  for (const ChainCase& c : cases)
    EXPECT_EQ(decode_stream(c.raw, c.dict, nullptr), c.expected) << c.dict;
}

// A Flate stream read to its end that holds no byte is empty content, told apart from a
// chain that could not decode what it was given.
TEST(DecodeStream, EmptyFlateStreamIsNoFailure) {
  const struct {
    const char* dict;
    Bytes raw;
    bool failed;
  } cases[] = {
      {"<< /Filter /FlateDecode >>", zlib_compress({}), false},
      {"<< /Filter /FlateDecode >>", {0x03, 0x00}, false},  // one empty final block, no wrapper
      {"<< /Filter [/Fl /AHx] >>", zlib_compress({}), false},
      {"<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 5 >> >>", zlib_compress({}), false},
      {"<< /Filter /FlateDecode >>", {}, false},
      // The line ends before "endstream" of a /Length 0 stream; two line feeds would inflate
      // to a byte of garbage.
      {"<< /Filter /FlateDecode >>", bytes_of("\r\n"), false},
      {"<< /Filter /FlateDecode >>", bytes_of("\n\n"), false},
      {"<< /Filter /FlateDecode >>", {0, 0}, true},
      {"<< /Filter /FlateDecode >>", {0xff, 0xff, 0xff}, true},
      {"<< /Filter /FlateDecode >>", bytes_of("BT ET"), true},
      {"<< /Filter [/AHx /Fl] >>", bytes_of(">"), true},
      {"<< /Filter /DCTDecode >>", bytes_of("raw"), true},
  };
  for (const auto& c : cases) {
    bool failed = !c.failed;
    EXPECT_TRUE(decode_stream(c.raw, c.dict, nullptr, SIZE_MAX, nullptr, &failed).empty())
        << c.dict;
    EXPECT_EQ(failed, c.failed) << c.dict << " " << c.raw.size();
  }
  bool failed = true;
  EXPECT_EQ(decode_stream(zlib_compress(bytes_of("q Q")), "<< /Filter /Fl >>", nullptr, SIZE_MAX,
                          nullptr, &failed),
            bytes_of("q Q"));
  EXPECT_FALSE(failed);
}

// --- decode parameters ------------------------------------------------------------------

TEST(ReadDecodeParms, ValuesAndCorrections) {
  struct Case {
    const char* text;
    DecodeParms expected;
  };
  const Case cases[] = {
      {"", {1, 1, 8, 1, 1}},
      {"<< >>", {1, 1, 8, 1, 1}},
      {"<< /Predictor 12 /Colors 3 /BitsPerComponent 16 /Columns 7 /EarlyChange 0 >>",
       {12, 3, 16, 7, 0}},
      {"<< /BitsPerComponent 4 /BPC 2 >>", {1, 1, 2, 1, 1}},
      {"<< /BPC 2 /BitsPerComponent 4 >>", {1, 1, 2, 1, 1}},
      {"<< /BitsPerComponent 4 /BPC x >>", {1, 1, 4, 1, 1}},
      {"<< /Predictor 0 /Colors -2 /BitsPerComponent 0 /Columns -5 /EarlyChange 2 >>",
       {1, 1, 8, 1, 1}},
      {"<< /EarlyChange -1 >>", {1, 1, 8, 1, 1}},
      {"<< /Predictor -3 >>", {1, 1, 8, 1, 1}},
      {"<< /Columns 5.7 >>", {1, 1, 8, 5, 1}},
  };
  for (const Case& c : cases) {
    const DecodeParms p = read_decode_parms(c.text);
    EXPECT_EQ(p.predictor, c.expected.predictor) << c.text;
    EXPECT_EQ(p.colors, c.expected.colors) << c.text;
    EXPECT_EQ(p.bits_per_component, c.expected.bits_per_component) << c.text;
    EXPECT_EQ(p.columns, c.expected.columns) << c.text;
    EXPECT_EQ(p.early_change, c.expected.early_change) << c.text;
  }
}

TEST(ParseDecodeParms, ValueForms) {
  using V = std::vector<std::string>;
  const std::pair<const char*, V> cases[] = {
      {"<< /Filter /Fl >>", V{}},
      {"<< /DecodeParms << /Columns 5 >> >>", V{"<< /Columns 5 >>"}},
      {"<< /DecodeParms\r\n<</Columns 5>> >>", V{"<</Columns 5>>"}},
      {"<< /DecodeParms << /Columns 5 ", V{}},  // dictionary never closes
      {"<< /DecodeParms", V{}},
      {"<< /DecodeParms \f<< /Columns 5 >> >>", V{"<< /Columns 5 >>"}},
      {"<< /DecodeParms % << /A 1 >>\n<< /Columns 5 >> >>", V{"<< /Columns 5 >>"}},
      {"<< /DecodeParms null >>", V{""}},
      {"<< /DecodeParms 12 >>", V{""}},
      {"<< /DecodeParms 7 0 R >>", V{""}},  // no document
      {"<< /DecodeParms [null << /Predictor 12 >>] >>", V{"", "<< /Predictor 12 >>"}},
      {"<< /DecodeParms [<</A 1>><</B 2>>] >>", V{"<</A 1>>", "<</B 2>>"}},
      {"<< /DecodeParms [5 0 X] >>", V{"", "", ""}},
      {"<< /DecodeParms [5 0 R null] >>", V{"", ""}},
      {"<< /DecodeParms [nullnull] >>", V{""}},  // one keyword
      {"<< /DecodeParms [<< /A 1 ", V{}},  // a cut dictionary ends the walk
      {"<< /DecodeParms [<< /A 1 >> << /B ", V{"<< /A 1 >>"}},
      {"<< /DecodeParms [ null", V{""}},
      {"<< /DP << /Predictor 12 /Columns 5 >> >>", V{"<< /Predictor 12 /Columns 5 >>"}},
      {"<< /DPX << /Predictor 12 >> >>", V{}},
      {"<< /DP", V{}},
      {"<< /DP << /A 1 >> /DecodeParms << /B 2 >> >>", V{"<< /B 2 >>"}},
      {"<< /DecodeParmsX << /B 2 >> >>", V{}},  // another key
      {"<< /F << /DecodeParms << /B 2 >> >> >>", V{}},  // a nested dictionary's key
  };
  for (const auto& [dict, expected] : cases)
    EXPECT_EQ(parse_decode_parms(dict, nullptr), expected) << dict;
}

TEST(DecodeStream, ParametersGoToFiltersInOrder) {
  // Two PNG rows of five bytes (type Up) under ASCII85 and Flate.
  const Bytes rows = {2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1};
  const Bytes decoded = {1, 2, 3, 4, 5, 2, 3, 4, 5, 6};
  const Bytes raw = korvane_test::ascii85_encode(zlib_compress(rows));
  EXPECT_EQ(decode_stream(
                raw, "<< /Filter [/A85 /Fl] /DecodeParms [null << /Predictor 12 /Columns 5 >>] >>",
                nullptr),
            decoded);
  // A single dictionary belongs to the first filter; the inflated rows keep their type bytes.
  EXPECT_EQ(
      decode_stream(raw, "<< /Filter [/A85 /Fl] /DecodeParms << /Predictor 12 /Columns 5 >> >>",
                    nullptr),
      rows);
  EXPECT_EQ(decode_stream(raw, "<< /Filter [/A85 /Fl] /DP [null << /Predictor 12 /Columns 5 >>] >>",
                          nullptr),
            decoded);
  // Predictors follow only Flate and LZW.
  EXPECT_EQ(
      decode_stream(korvane_test::ascii_hex_encode(rows),
                    "<< /Filter /AHx /DecodeParms << /Predictor 12 /Columns 5 >> >>", nullptr),
      rows);
  // The row check fails: one byte too many.
  Bytes longer = rows;
  longer.push_back(0);
  EXPECT_TRUE(decode_stream(zlib_compress(longer),
                            "<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 5 >> >>",
                            nullptr)
                  .empty());
}

TEST(DecodeStream, LzwUsesItsEarlyChangeAndPredictor) {
  const Bytes tiff_rows = {1, 1, 1, 1, 5, 5, 5, 5};
  korvane_test::LzwCodeWriter w(0);
  for (uint8_t b : tiff_rows) w.put(b);
  w.put(257);
  EXPECT_EQ(
      decode_stream(w.finish(),
                    "<< /Filter /LZW /DecodeParms << /EarlyChange 0 /Predictor 2 /Columns 4 >> >>",
                    nullptr),
      (Bytes{1, 2, 3, 4, 5, 10, 15, 20}));
  // A run long enough to pass the first width change decodes only with the matching setting.
  const Bytes run = lzw_run('r', 200000, 0);
  EXPECT_EQ(
      decode_stream(run, "<< /Filter /LZW /DecodeParms << /EarlyChange 0 >> >>", nullptr).size(),
      200000u);
  EXPECT_NE(decode_stream(run, "<< /Filter /LZW >>", nullptr).size(), 200000u);
}

TEST(DecodeStream, IndirectDecodeParmsWithAndWithoutDocument) {
  const Bytes rows = {2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1};
  korvane_test::PdfBuilder b;
  b.add_object(7, "<< /Predictor 12 /Columns 5 >>");
  b.add_object(
      8, "[ << /Predictor 12 /Columns 5 >> ]");  // no dictionary of its own: the first in its body
  auto doc = korvane_test::make_document(b);
  const Bytes raw = zlib_compress(rows);
  const Bytes decoded = {1, 2, 3, 4, 5, 2, 3, 4, 5, 6};
  EXPECT_EQ(decode_stream(raw, "<< /Filter /Fl /DecodeParms 7 0 R >>", doc.get()), decoded);
  EXPECT_EQ(decode_stream(raw, "<< /Filter /Fl /DecodeParms 7 0 R >>", nullptr), rows);
  EXPECT_EQ(decode_stream(raw, "<< /Filter /Fl /DecodeParms [7 0 R] >>", doc.get()), decoded);
  EXPECT_EQ(decode_stream(raw, "<< /Filter /Fl /DecodeParms [7 0 R] >>", nullptr), rows);
  EXPECT_EQ(parse_decode_parms("<< /DecodeParms 7 0 R >>", doc.get()),
            std::vector<std::string>{"<< /Predictor 12 /Columns 5 >>"});
  EXPECT_EQ(parse_decode_parms("<< /DecodeParms [ 8 0 R ] >>", doc.get()),
            std::vector<std::string>{"<< /Predictor 12 /Columns 5 >>"});
  // Entries past the last filter are never read: a long array of references costs nothing.
  auto fresh = korvane_test::make_document(b);
  EXPECT_EQ(decode_stream(raw, "<< /Filter /Fl /DecodeParms [7 0 R 8 0 R] >>", fresh.get()),
            decoded);
  EXPECT_EQ(fresh->object_cache.count(7), 1u);
  EXPECT_EQ(fresh->object_cache.count(8), 0u);
  // Missing objects and numbers that name no object give default parameters.
  const std::pair<const char*, std::vector<std::string>> missing[] = {
      {"<< /DecodeParms 9 0 R >>", {""}},
      {"<< /DecodeParms 0 0 R >>", {""}},
      {"<< /DecodeParms -7 0 R >>", {""}},
      {"<< /DecodeParms 99999999999999999999 0 R >>", {""}},
      {"<< /DecodeParms [9 0 R 7 0 R] >>", {"", "<< /Predictor 12 /Columns 5 >>"}},
  };
  for (const auto& [dict, expected] : missing)
    EXPECT_EQ(parse_decode_parms(dict, doc.get()), expected) << dict;
}

// --- output budget ----------------------------------------------------------------------

// Pads raw to a fixed size with bytes the decoder never reads, so the budget is known before
// the data is built.
Bytes padded(Bytes raw, size_t size) {
  EXPECT_LE(raw.size(), size);
  raw.resize(size, 0);
  return raw;
}

TEST(DecodeStreamBudget, LzwBombJustUnderAndOver) {
  const size_t raw_size = 8192;
  const size_t budget = limits::decode_output_budget(raw_size);
  const Bytes fits = padded(lzw_run('b', budget, 1), raw_size);
  const Bytes passes = padded(lzw_run('b', budget + 1, 1), raw_size);
  EXPECT_EQ(decode_stream(fits, "<< /Filter /LZWDecode >>", nullptr).size(), budget);
  EXPECT_TRUE(decode_stream(passes, "<< /Filter /LZWDecode >>", nullptr).empty());
}

// Flate output made of repeated units, an end marker for the second filter, and padding after
// it, sized so that the two filters together produce exactly `total` bytes.
struct FlatedBomb {
  Bytes raw;
  size_t second_output;
};

FlatedBomb flated_bomb(const Bytes& unit, size_t unit_output, uint8_t end_marker, size_t total,
                       size_t raw_size) {
  const size_t per_unit = unit.size() + unit_output;
  const size_t units = (total - 1) / per_unit;
  const size_t pad = (total - 1) - units * per_unit;
  Bytes plain;
  plain.reserve(total);
  for (size_t i = 0; i < units; ++i) plain.insert(plain.end(), unit.begin(), unit.end());
  plain.push_back(end_marker);
  plain.insert(plain.end(), pad, ' ');
  return FlatedBomb{padded(zlib_compress(plain), raw_size), units * unit_output};
}

TEST(DecodeStreamBudget, ChainedBombsCountEveryFilter) {
  const size_t raw_size = 2048;
  const size_t budget = limits::decode_output_budget(raw_size);
  struct Case {
    const char* dict;
    Bytes unit;
    size_t unit_output;
    uint8_t end_marker;
  };
  const Case cases[] = {
      {"<< /Filter [/Fl /A85] >>", bytes_of("z"), 4, '~'},
      {"<< /Filter [/Fl /RL] >>", {129, 'x'}, 128, 128},
  };
  for (const Case& c : cases) {
    const FlatedBomb fits = flated_bomb(c.unit, c.unit_output, c.end_marker, budget, raw_size);
    const FlatedBomb passes =
        flated_bomb(c.unit, c.unit_output, c.end_marker, budget + 1, raw_size);
    EXPECT_EQ(decode_stream(fits.raw, c.dict, nullptr).size(), fits.second_output) << c.dict;
    EXPECT_TRUE(decode_stream(passes.raw, c.dict, nullptr).empty()) << c.dict;
  }
}

TEST(DecodeStreamBudget, FlateGetsWhatIsLeft) {
  // Inflating the inner stream alone fits its own bound, but not what the outer one left. The
  // fast level keeps the inner ratio well below the bound.
  const Bytes zeros(3u << 20, 0);
  const Bytes inner = zlib_compress(zeros, 1);
  const Bytes raw = zlib_compress(inner);
  ASSERT_LE(zeros.size(), limits::decode_output_budget(inner.size()));
  ASSERT_GT(inner.size() + zeros.size(), limits::decode_output_budget(raw.size()));
  // The second inflate stops where the budget ends: zeros, fewer than the whole.
  const Bytes both = decode_stream(raw, "<< /Filter [/Fl /Fl] >>", nullptr);
  EXPECT_LE(inner.size() + both.size(), limits::decode_output_budget(raw.size()));
  EXPECT_GT(both.size(), 0u);
  EXPECT_LT(both.size(), zeros.size());
  EXPECT_EQ(both, Bytes(both.size(), 0));
  EXPECT_EQ(decode_stream(inner, "<< /Filter /Fl >>", nullptr), zeros);
}

TEST(DecodeStreamBudget, ChainLengthIsCapped) {
  // Each RunLength layer wraps the data in one literal run and an end marker.
  auto wrap = [](const Bytes& data) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += 128) {
      const size_t n = std::min<size_t>(128, data.size() - i);
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    out.push_back(128);
    return out;
  };
  const Bytes payload = bytes_of("payload");
  Bytes raw = payload;
  std::string dict = "<< /Filter [";
  for (size_t i = 0; i < limits::kDefaultMaxFilterChain; ++i) {
    raw = wrap(raw);
    dict += "/RL ";
  }
  EXPECT_EQ(decode_stream(raw, dict + "] >>", nullptr), payload);
  EXPECT_TRUE(decode_stream(wrap(raw), dict + "/RL] >>", nullptr).empty());
}

// --- real files ---------------------------------------------------------------------------

// In the unencrypted real files every stream whose filters are all supported decodes to
// something (encrypted data cannot be inflated, so those files are left out).
TEST(DecodeStreamCorpus, SupportedStreamsOfRealFilesDecode) {
  const std::vector<std::string> files = korvane_test::corpus_files("real");
  KORVANE_REQUIRE_INPUT(!files.empty(), "corpus");
  const char* const kImageFilters[] = {"DCT", "CCITTFax", "CCF", "JBIG2", "JPX", "Crypt"};
  size_t decoded = 0;
  for (const std::string& path : files) {
    auto doc = KorPdfDocument::open(path);
    ASSERT_TRUE(doc) << path;
    if (doc->encrypted) continue;
    for (const auto& entry : doc->xref_offsets) {
      const KorPdfObject obj = doc->read_obj(entry.first);
      if (!obj.has_stream || obj.stream.empty()) continue;
      bool image_filter = false;
      for (const char* f : kImageFilters) image_filter |= obj.dict.find(f) != std::string::npos;
      if (image_filter) continue;
      // Some producers wrote Flate streams that hold nothing (an empty zlib stream, data
      // mangled from its first byte): those decode to nothing, as zlib itself finds.
      const bool plain_flate = obj.dict.find("/Filter /FlateDecode") != std::string::npos ||
                               obj.dict.find("/Filter/FlateDecode") != std::string::npos;
      const bool nothing_there = plain_flate && zlib_inflate_partial(obj.stream).empty();
      EXPECT_EQ(decode_stream(obj.stream, obj.dict, doc.get()).empty(), nothing_there)
          << path << " object " << entry.first;
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 1000u);
}

}  // namespace
}  // namespace KorExtract
