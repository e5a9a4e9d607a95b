/*
 * Checks the predefined CID CMaps that load_predefined_cid_cmap hands out by name. Codes must map
 * to the expected CIDs directly, through one or two usecmap bases, and through the Identity maps.
 * Unknown names must give null. A loaded CMap must keep its writing mode, its codespace and a pair
 * listing that a count limit can cut.
 */
#include "cmap/cid_cmaps.h"

#include <gtest/gtest.h>

#include <string>

namespace KorExtract {
namespace {

TEST(CidCMaps, CodesToCids) {
  struct Case {
    const char* name;
    uint32_t code;
    // long leaves room for -1 to mark a failed lookup beside any found CID.
    long cid;  // -1: no CID
  };
  const Case cases[] = {
      {"90ms-RKSJ-H", 0x41, 264},          // one-byte code: proportional Latin
      {"90ms-RKSJ-H", 0x82A0, 843},        // あ
      {"90ms-RKSJ-V", 0x82A0, 843},        // through its usecmap base
      {"UniJIS-UCS2-H", 0x3042, 843},      // through UniJIS-X
      {"UniJIS-UCS2-HW-H", 0x3042, 843},   // two bases down
      {"H", 0x2422, 843},
      {"GBK-EUC-H", 0xD6D0, 4559},         // 中, through GBK-X
      {"Identity-H", 0x1234, 0x1234},
      {"Identity-V", 0x1234, 0x1234},
      {"90ms-RKSJ-H", 0xFFFF, -1},
  };
  for (const Case& c : cases) {
    const CidCMap* cmap = load_predefined_cid_cmap(c.name);
    ASSERT_NE(cmap, nullptr) << c.name;
    uint32_t cid = 0;
    const bool found = cmap->lookup(c.code, cid);
    // A failed lookup folds to -1, so the 0xFFFF case passes only when lookup returns false,
    // whatever cid then holds.
    EXPECT_EQ(found ? static_cast<long>(cid) : -1L, c.cid) << c.name << " " << c.code;
  }
}

TEST(CidCMaps, NamesCodespacesAndWritingMode) {
  // Names match exactly: a change of case, a leading slash, a trailing space or the empty string
  // each make the name unknown.
  for (const char* unknown : {"", "90MS-RKSJ-H", "/H", "Adobe-Japan1-UCS2", "TrueType-UCS2", "UniJIS-X "}) {
    EXPECT_EQ(load_predefined_cid_cmap(unknown), nullptr) << unknown;
  }
  const CidCMap* rksj = load_predefined_cid_cmap("90ms-RKSJ-H");
  ASSERT_NE(rksj, nullptr);
  EXPECT_EQ(rksj, load_predefined_cid_cmap("90ms-RKSJ-H"));  // loaded once
  EXPECT_EQ(rksj->wmode, 0);
  ASSERT_FALSE(rksj->codespace.empty());
  // The two-byte range comes before the one-byte range in the codespace list.
  EXPECT_EQ(rksj->codespace.front().num_bytes, 2);
  EXPECT_EQ(rksj->codespace.back().num_bytes, 1);
  const CidCMap* vertical = load_predefined_cid_cmap("90ms-RKSJ-V");
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->wmode, 1);
  EXPECT_EQ(vertical->codespace.size(), rksj->codespace.size());  // the base's
  // The vertical CMap's own entries win over its base's.
  uint32_t h = 0, v = 0;
  ASSERT_TRUE(rksj->lookup(0x8141, h));  // 、
  ASSERT_TRUE(vertical->lookup(0x8141, v));
  EXPECT_NE(h, v);
  // code_pairs takes a cap on the count: a large cap returns the whole listing, and a cap of 5
  // cuts it to exactly 5 pairs.
  const auto pairs = load_predefined_cid_cmap("UniJIS-UCS2-H")->code_pairs(size_t(1) << 20);
  EXPECT_GT(pairs.size(), 9000u);
  EXPECT_EQ(load_predefined_cid_cmap("UniJIS-UCS2-H")->code_pairs(5).size(), 5u);
}

}  // namespace
}  // namespace KorExtract
