// Stand-in until the colour-space work lands: the fields the interpreter sets.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace KorExtract {

struct KorColorSpaceDef {
  int32_t family = 0;
  int32_t alt_family = 0;
  int32_t alt_ncomp = 0;
  int32_t ncomp = 0;
};

using PageColorSpaceMap = std::unordered_map<std::string, KorColorSpaceDef>;

}  // namespace KorExtract
