#include "pdf/deflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pdf/inflate.h"
#include "support/pdf_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using KorExtract::Deflater;
using KorExtract::deflate_bytes;

// Content-like text and noise, long enough to fill several output pieces.
Bytes sample(size_t size, bool noise) {
  std::mt19937 rng(static_cast<unsigned>(size));
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    if (noise) {
      out.push_back(static_cast<uint8_t>(rng()));
    } else {
      const std::string word = std::to_string(rng() % 1000) + " 0 Td (x) Tj\n";
      out.insert(out.end(), word.begin(), word.end());
    }
  }
  out.resize(size);
  return out;
}

// Writers changed from one call of zlib to this encoder: it must give the very bytes that
// zlib's one-call form gives at each level they use, whole or in pieces, so that saved files
// stay the same.
TEST(Deflate, GivesZlibsOneCallBytesWholeAndInPieces) {
  for (const int level : {KorExtract::kDeflateDefaultLevel, KorExtract::kDeflateFastestLevel}) {
    for (const size_t size : {size_t(0), size_t(1), size_t(70000), size_t(900000)}) {
      for (const bool noise : {false, true}) {
        const Bytes data = sample(size, noise);
        const Bytes expected = korvane_test::flate_encode(data, level);
        EXPECT_EQ(deflate_bytes(data, level), expected) << level << " " << size;
        Deflater deflater(level);
        for (size_t at = 0; at < size; at += 12345) {
          deflater.add(data.data() + at, std::min<size_t>(12345, size - at));
        }
        EXPECT_EQ(deflater.finish(), expected) << level << " " << size;
        EXPECT_EQ(KorExtract::KorInflate::decompress(expected), data);
      }
    }
  }
}

// A zlib failure is an error, never an empty or partial stream.
TEST(Deflate, ZlibFailureThrows) {
  EXPECT_THROW(deflate_bytes(Bytes{1, 2, 3}, 42), KorExtract::DeflateError);
  Deflater deflater(KorExtract::kDeflateDefaultLevel);
  deflater.add(nullptr, 0);
  EXPECT_FALSE(deflater.finish().empty());
  EXPECT_THROW(deflater.finish(), KorExtract::DeflateError);
}

}  // namespace
