// Damaged copies of the corpus files: truncations, byte flips, deletions and shifted offsets
// from a fixed seed. Opening and reading every page must neither crash nor run away, and files
// whose cross-reference data is broken open through the repair scan with their pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "support/corpus.h"
#include "support/requirements.h"

namespace {

using Bytes = std::vector<uint8_t>;
using KorExtract::KorPdfDocument;

// A small fixed generator, so the cases are the same with every standard library.
class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }

 private:
  uint64_t state_;
};

struct Variant {
  std::string name;
  Bytes bytes;
  bool xref_broken = false;  // the cross-reference data is unusable, the objects are intact
};

Bytes truncated(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

Bytes flipped(const Bytes& b, SplitMix& rng, int count) {
  Bytes out = b;
  for (int i = 0; i < count && !out.empty(); ++i) {
    out[rng.below(out.size())] ^= static_cast<uint8_t>(1 + rng.below(255));
  }
  return out;
}

Bytes deleted(const Bytes& b, SplitMix& rng) {
  if (b.size() < 2) return b;
  const size_t at = rng.below(b.size() - 1);
  const size_t len = 1 + rng.below(std::min<size_t>(256, b.size() - at));
  Bytes out = b;
  out.erase(out.begin() + at, out.begin() + at + len);
  return out;
}

// Bytes inserted after the first line: every recorded offset now points before its target.
Bytes shifted(const Bytes& b, size_t by) {
  size_t eol = 0;
  while (eol < b.size() && b[eol] != '\n' && b[eol] != '\r') ++eol;
  Bytes out(b.begin(), b.begin() + std::min(eol + 1, b.size()));
  out.insert(out.end(), by, ' ');
  out.back() = '\n';
  if (eol + 1 < b.size()) out.insert(out.end(), b.begin() + eol + 1, b.end());
  return out;
}

// The number after the last "startxref" replaced by one that points past the end.
Bytes bad_startxref(const Bytes& b) {
  const std::string key = "startxref";
  for (size_t i = b.size() >= key.size() ? b.size() - key.size() + 1 : 0; i-- > 0;) {
    if (std::equal(key.begin(), key.end(), b.begin() + i)) {
      size_t p = i + key.size();
      while (p < b.size() && (b[p] == ' ' || b[p] == '\r' || b[p] == '\n')) ++p;
      size_t q = p;
      while (q < b.size() && b[q] >= '0' && b[q] <= '9') ++q;
      Bytes out(b.begin(), b.begin() + p);
      const std::string far = "99999999999";
      out.insert(out.end(), far.begin(), far.end());
      out.insert(out.end(), b.begin() + q, b.end());
      return out;
    }
  }
  return b;
}

std::vector<Variant> variants(const Bytes& b, uint64_t seed, bool few) {
  SplitMix rng(seed);
  std::vector<Variant> out;
  out.push_back({"truncated to half", truncated(b, b.size() / 2)});
  out.push_back({"8 flips", flipped(b, rng, 8)});
  out.push_back({"bad startxref", bad_startxref(b), true});
  if (few) return out;
  out.push_back({"truncated to a quarter", truncated(b, b.size() / 4)});
  out.push_back({"truncated to three quarters", truncated(b, b.size() * 3 / 4)});
  out.push_back({"last byte cut", truncated(b, b.size() - 1)});
  out.push_back({"tail cut", truncated(b, b.size() > 40 ? b.size() - 40 : 0)});
  out.push_back({"1 flip", flipped(b, rng, 1)});
  out.push_back({"64 flips", flipped(b, rng, 64)});
  out.push_back({"deletion", deleted(b, rng)});
  out.push_back({"second deletion", deleted(b, rng)});
  // Not checked for repair: the shifted start offset may still land on blank padding before
  // "xref", and a table that yields offsets, even wrong ones, suppresses the repair scan.
  out.push_back({"offsets shifted by 37", shifted(b, 37)});
  out.push_back({"offsets shifted by 300", shifted(b, 300)});
  return out;
}

// Opens the bytes and reads every page as a user of the module would.
std::shared_ptr<KorPdfDocument> exercise(const Bytes& bytes) {
  auto doc = KorPdfDocument::open_from_memory(bytes);
  for (size_t i = 0; i < doc->count_pages(); ++i) {
    doc->get_page_content(static_cast<int>(i));
    doc->get_page_geometry(static_cast<int>(i));
  }
  return doc;
}

void run_damage(const std::string& sub, bool few) {
  const auto files = korvane_test::corpus_files(sub);
  KORVANE_REQUIRE_INPUT(!files.empty(), "corpus");
  uint64_t seed = 20261214;
  size_t repaired_checked = 0;
  for (const auto& path : files) {
    const std::string name = std::filesystem::path(path).filename().string();
    const Bytes original = korvane_test::read_file_bytes(path);
    ASSERT_FALSE(original.empty()) << name;
    auto sound = KorPdfDocument::open_from_memory(original);
    // Files without object streams keep every object reachable by the repair scan.
    const bool repairable = sound->objstm_entries.empty() && !sound->page_ids.empty();
    for (const Variant& v : variants(original, seed++, few)) {
      SCOPED_TRACE(name + ": " + v.name);
      auto doc = exercise(v.bytes);
      ASSERT_TRUE(doc);
      if (v.xref_broken && repairable) {
        ++repaired_checked;
        EXPECT_FALSE(doc->xref_offsets.empty());
        EXPECT_EQ(doc->count_pages(), sound->count_pages());
        EXPECT_GT(doc->root_id, 0);
      }
    }
  }
  if (!few) { EXPECT_GT(repaired_checked, 0u); }
}

TEST(Damage, RealFiles) { run_damage("real", false); }

// The large files get fewer cases so that the sanitizer build stays quick.
TEST(Damage, BenchFiles) { run_damage("bench", true); }

}  // namespace
