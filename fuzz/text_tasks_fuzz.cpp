// Reads arbitrary bytes as the task JSON of text insertion: a result or a "JSON parse error: "
// message, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "insert_text/text_tasks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  try {
    Korvane::parse_text_tasks(json);
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("JSON parse error: ", 0) != 0) std::abort();
  }
  return 0;
}
