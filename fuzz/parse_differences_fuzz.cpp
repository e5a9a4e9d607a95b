// Encoding dictionaries of arbitrary text through the /Differences reader: codes stay in
// range whatever numbers the text holds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fonts/font_differences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = "/Differences [" + std::string(reinterpret_cast<const char*>(data), size);
  std::map<int, int> values;
  std::map<int, std::string> names;
  KorExtract::parse_differences(text, values, &names);
  if (!names.empty() && (names.begin()->first < 0 || names.rbegin()->first > 255)) __builtin_trap();
  return 0;
}
