/*
 * Scans /proc/self/smaps, where each mapping's header line starts with "begin-end" in hex and is
 * followed by detail lines, one of them VmFlags.
 */
#include "support/vm_flags.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace korvane_test {

std::string vm_flags_at(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    char dash = 0;
    std::istringstream header(line);
    // Detail lines such as "Anonymous:" can begin with hex letters, so the '-' check is what marks
    // header lines.
    if (header >> std::hex >> begin >> dash >> end && dash == '-') {
      // Each header line resets inside, so only the mapping covering at, with end exclusive, can
      // supply flags.
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      // Keeps the leading space after the label and adds a trailing one, so every flag is
      // bracketed by spaces.
      return line.substr(8) + " ";
    }
  }
  return "";
}

}  // namespace korvane_test
