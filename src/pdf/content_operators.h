// The operators of content streams: each keyword of one to three bytes as one number, so that
// operators can be one switch, and the operands each operator takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace KorExtract {

// The keyword as one number, its length in the top byte; 0 for a longer keyword, which names
// no operator.
constexpr uint32_t content_keyword_code(std::string_view keyword) {
  if (keyword.empty() || keyword.size() > 3) return 0;
  uint32_t code = static_cast<uint32_t>(keyword.size()) << 24;
  for (size_t i = 0; i < keyword.size(); ++i) {
    code |= static_cast<uint32_t>(static_cast<uint8_t>(keyword[i])) << (8 * i);
  }
  return code;
}

// What an operator takes before it.
inline constexpr int kNotAnOperator = -2;
inline constexpr int kColorOperands = -1;  // sc, scn, SC, SCN: as many as the colour needs

// The operands the operator of that keyword code takes (0 to 6), kColorOperands, or
// kNotAnOperator for a keyword that is none. BI, ID and EI count as operators of no operand.
constexpr int content_operator_operands(uint32_t code) {
  switch (code) {
    case content_keyword_code("b"): case content_keyword_code("B"):
    case content_keyword_code("b*"): case content_keyword_code("B*"):
    case content_keyword_code("BI"): case content_keyword_code("BT"):
    case content_keyword_code("BX"): case content_keyword_code("EI"):
    case content_keyword_code("EMC"): case content_keyword_code("ET"):
    case content_keyword_code("EX"): case content_keyword_code("f"):
    case content_keyword_code("F"): case content_keyword_code("f*"):
    case content_keyword_code("h"): case content_keyword_code("ID"):
    case content_keyword_code("n"): case content_keyword_code("q"):
    case content_keyword_code("Q"): case content_keyword_code("s"):
    case content_keyword_code("S"): case content_keyword_code("T*"):
    case content_keyword_code("W"): case content_keyword_code("W*"):
      return 0;
    case content_keyword_code("'"): case content_keyword_code("BMC"):
    case content_keyword_code("CS"): case content_keyword_code("cs"):
    case content_keyword_code("Do"): case content_keyword_code("G"):
    case content_keyword_code("g"): case content_keyword_code("gs"):
    case content_keyword_code("i"): case content_keyword_code("J"):
    case content_keyword_code("j"): case content_keyword_code("M"):
    case content_keyword_code("MP"): case content_keyword_code("ri"):
    case content_keyword_code("sh"): case content_keyword_code("TJ"):
    case content_keyword_code("Tj"): case content_keyword_code("TL"):
    case content_keyword_code("Tc"): case content_keyword_code("Tr"):
    case content_keyword_code("Ts"): case content_keyword_code("Tw"):
    case content_keyword_code("Tz"): case content_keyword_code("w"):
      return 1;
    case content_keyword_code("BDC"): case content_keyword_code("d"):
    case content_keyword_code("d0"): case content_keyword_code("DP"):
    case content_keyword_code("l"): case content_keyword_code("m"):
    case content_keyword_code("Td"): case content_keyword_code("TD"):
    case content_keyword_code("Tf"):
      return 2;
    case content_keyword_code("\""): case content_keyword_code("RG"):
    case content_keyword_code("rg"):
      return 3;
    case content_keyword_code("K"): case content_keyword_code("k"):
    case content_keyword_code("re"): case content_keyword_code("v"):
    case content_keyword_code("y"):
      return 4;
    case content_keyword_code("c"): case content_keyword_code("cm"):
    case content_keyword_code("d1"): case content_keyword_code("Tm"):
      return 6;
    case content_keyword_code("sc"): case content_keyword_code("scn"):
    case content_keyword_code("SC"): case content_keyword_code("SCN"):
      return kColorOperands;
    default:
      return kNotAnOperator;
  }
}
constexpr int content_operator_operands(std::string_view keyword) {
  return content_operator_operands(content_keyword_code(keyword));
}

}  // namespace KorExtract
