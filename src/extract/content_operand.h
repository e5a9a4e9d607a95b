// One operand of a content-stream operator, as the content lexer reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

struct ContentOperand {
  int32_t kind = 1;               // 0 number, 1 name, 2 string, 3 array, 4 dictionary
  double number = 0;              // kind 0
  std::string name;               // kind 1, without the slash; "#" escapes kept as written
  std::vector<uint8_t> bytes;     // kind 2, decoded
  std::vector<ContentOperand> items;  // kind 3, in order
  std::string raw;                // kind 4, from "<<" through the matching ">>"
};

}  // namespace KorExtract
