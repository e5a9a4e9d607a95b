// What a composite font's /Encoding CMap makes of its character codes: the CID of each code,
// where that is not the code itself (a predefined CMap other than Identity, or an embedded
// CMap with cidchar and cidrange entries).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/resource_maps.h"
#include "pdf/document.h"

namespace KorExtract {

struct EncodingCids {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (code, CID) in code order
  CodespaceList codespace;  // of the predefined CMap named or used; empty for a stream alone
  int wmode = 0;
};

// Null when codes are CIDs: no /Encoding, Identity-H or -V, a name that is no predefined
// CMap, or an embedded CMap that maps every code to itself.
std::shared_ptr<const EncodingCids> font_encoding_cids(KorPdfDocument& doc,
                                                       const std::string& font_dict);

}  // namespace KorExtract
