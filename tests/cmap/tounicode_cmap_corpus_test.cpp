// ToUnicode CMap streams of the real-file corpus: every one parses within its budget, and a few
// hold the mappings their decoded text plainly states.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "cmap/codespace_ranges.h"
#include "cmap/tounicode_cmap.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/stream_decoder.h"
#include "support/corpus.h"
#include "support/requirements.h"

namespace KorExtract {
namespace {

// Decoded bytes of every stream that some object names as its /ToUnicode.
std::vector<std::vector<uint8_t>> tounicode_streams(const std::string& path) {
  // If the file cannot be opened, an empty list results.
  std::vector<std::vector<uint8_t>> out;
  auto doc = KorPdfDocument::open(path);
  if (!doc) return out;
  std::set<int> targets;
  // First pass: every object id from 1 to the largest is scanned for a /ToUnicode reference. The
  // ids gather in a set, so a stream that several fonts share is read once.
  const int max_id = doc->get_max_obj_id();
  for (int id = 1; id <= max_id; ++id) {
    const KorPdfObject obj = doc->read_obj(id);
    const int ref = KorPdfDocument::parse_ref_id_after_key(obj.dict, "/ToUnicode");
    if (ref > 0) targets.insert(ref);
  }
  for (int id : targets) {
    const KorPdfObject obj = doc->read_obj(id);
    // Referenced objects that carry no stream are skipped.
    if (!obj.has_stream) continue;
    std::vector<uint8_t> data = decode_stream(obj.stream, obj.dict, doc.get());
    // When decoding gives no bytes, the raw stream bytes go to the parser instead.
    out.push_back(data.empty() ? obj.stream : data);
  }
  return out;
}

std::vector<CodeToUnicodeMap> tounicode_maps(const std::string& name) {
  std::vector<CodeToUnicodeMap> maps;
  // Files are looked up in the corpus's real subdirectory. The set yields one map per ToUnicode
  // stream, in ascending object id order.
  for (const auto& data : tounicode_streams(korvane_test::corpus_dir() + "/real/" + name))
    maps.push_back(parse_tounicode_cmap(data));
  return maps;
}

TEST(ToUnicodeCMapCorpus, EveryStreamParsesWithinItsBudget) {
  KORVANE_REQUIRE_INPUT(!korvane_test::corpus_dir().empty(), "corpus");
  size_t streams = 0, files_with_cmaps = 0, entries = 0;
  for (const char* sub : {"real", "bench"}) {
    for (const std::string& path : korvane_test::corpus_files(sub)) {
      const auto all = tounicode_streams(path);
      if (!all.empty()) ++files_with_cmaps;
      for (const auto& data : all) {
        const CodeToUnicodeMap map = parse_tounicode_cmap(data);
        const auto ranges = parse_cmap_codespace_ranges(data);
        size_t values = 0;
        for (const auto& [code, v] : map) values += v.size();
        // Each map's total value count must stay within the value budget plus 65535, the share
        // that a usecmap copy adds outside the budget.
        EXPECT_LE(values, limits::max_cmap_values() + 65535) << path;
        // A stream cannot hold more codespace ranges than it has bytes.
        EXPECT_LE(ranges.size(), data.size()) << path;
        ++streams;
        entries += map.size();
      }
    }
  }
  std::cout << "[ corpus   ] " << streams << " ToUnicode streams in " << files_with_cmaps
            << " files, " << entries << " entries\n";
  // The combined corpus must yield more than 100 streams for the test to pass.
  EXPECT_GT(streams, 100u);
}

using Entries = std::vector<std::pair<int, std::vector<int>>>;

// True when one of the maps has exactly size entries and holds every expected entry.
bool some_map_holds(const std::vector<CodeToUnicodeMap>& maps, size_t size, const Entries& expected) {
  // The size filter picks out the wanted map when a file holds several ToUnicode streams. Any
  // absent or different expected entry makes the map fail.
  for (const auto& map : maps) {
    if (map.size() != size) continue;
    bool all = true;
    for (const auto& [code, values] : expected) {
      auto it = map.find(code);
      all = all && it != map.end() && it->second == values;
    }
    if (all) return true;
  }
  return false;
}

TEST(ToUnicodeCMapCorpus, MappingsStatedInTheText) {
  KORVANE_REQUIRE_INPUT(!korvane_test::corpus_dir().empty(), "corpus");
  struct Case {
    const char* file;
    size_t size;
    Entries expected;
  };
  // Each case names a corpus file, the exact entry count of the wanted map, and entries copied
  // from its decoded text. One file appears twice because it holds two CMaps, which the sizes tell
  // apart.
  const Case cases[] = {
      // "9 beginbfchar <03ED> <0031> ... <03F5> <0039> endbfchar"
      {"pdfminer-contrib_issue-1059-cmap-decode.pdf", 9,
       {{0x3ED, {0x31}}, {0x3F1, {0x35}}, {0x3F5, {0x39}}}},
      // "3 beginbfchar <0014> <0031> <0019> <0036> <001A> <0037> endbfchar"
      {"pdfminer-contrib_issue-598-cmap-other-fonts.pdf", 3,
       {{0x14, {0x31}}, {0x19, {0x36}}, {0x1A, {0x37}}}},
      // One-byte ranges: "<2c><2e><002c>", "<61><69><0061>", "<dc><dc><00dc>" among 24.
      {"pdfminer-sampleOneByteIdentityEncode.pdf", 56,
       {{0x2C, {0x2C}}, {0x2E, {0x2E}}, {0x61, {0x61}}, {0x69, {0x69}}, {0xDC, {0xDC}}}},
      // "<004b> <062d064e0628064a0628064a00200068>", "<0044> <0061>"
      {"pypdf-arabic_habibi-oneline-cmap.pdf", 4,
       {{0x4B, {0x62D, 0x64E, 0x628, 0x64A, 0x628, 0x64A, 0x20, 0x68}}, {0x44, {0x61}}, {0x4C, {0x69}}}},
      // "<0003> <> <03f2> <> ... <03a3> <062d064e0628064a0628064a0020>": empty destinations drop.
      {"pypdf-arabic_habibi-oneline-cmap.pdf", 1,
       {{0x3A3, {0x62D, 0x64E, 0x628, 0x64A, 0x628, 0x64A, 0x20}}}},
  };
  for (const Case& c : cases) {
    // tounicode_maps reopens and reparses the file for every case, so each case stands on its own.
    EXPECT_TRUE(some_map_holds(tounicode_maps(c.file), c.size, c.expected)) << c.file;
  }
}

}  // namespace
}  // namespace KorExtract
