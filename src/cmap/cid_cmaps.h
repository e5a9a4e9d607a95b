// Predefined CMaps read as code-to-CID maps, for composite fonts whose /Encoding names one
// (90ms-RKSJ-H, UniJIS-UCS2-H, GBK-EUC-H, ...). A CMap's table is built on first use and kept
// for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmap/codespace_ranges.h"

namespace KorExtract {

struct CidCMapRange {
  uint32_t low;
  uint32_t high;
  uint32_t cid;  // of low; low + 1 has cid + 1, ...
};

struct CidCMap {
  std::string name;
  int wmode = 0;  // 1 for vertical writing
  // Of the first CMap down the usecmap chain that declares one.
  std::vector<KorCodeSpaceRange> codespace;
  // The CMap's own ranges, then those of each CMap down its usecmap chain; each level sorted
  // by low. A level's entries win over the levels after it.
  std::vector<std::vector<CidCMapRange>> levels;

  bool lookup(uint32_t code, uint32_t& cid) const;
  // Every (code, cid) pair in code order, at most `limit` of them.
  std::vector<std::pair<uint32_t, uint32_t>> code_pairs(size_t limit) const;
};

// The predefined CMap of exactly that name, or null when there is none. Identity-H and
// Identity-V are predefined too. The CMap lives for the process.
const CidCMap* load_predefined_cid_cmap(const std::string& name);

}  // namespace KorExtract
