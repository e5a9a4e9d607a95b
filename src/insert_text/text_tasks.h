// Text boxes to insert, as read from the caller's task JSON, grouped by page.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Korvane {

struct KorInsertTextTask {
  std::string text;         // UTF-8; "\n" separates forced lines
  float rect[4] = {0, 0, 0, 0};  // x0, y0 (top), x1, y1 (bottom), top-down page units
  float size = 12;          // points
  int32_t color[3] = {0, 0, 0};  // red, green, blue, 0..255
  bool bold = false;
  bool italic = false;
  bool multiline = false;   // wrap at the box width instead of shrinking each line to fit
  std::string font_family;  // preferred family
};

// Page index (0-based, not checked against the document) to the boxes of that page.
using PageTaskMap = std::map<int, std::vector<KorInsertTextTask>>;

// Reads the task JSON: an object whose member names are page indexes, an array indexed by
// page, or null. Throws std::runtime_error "JSON parse error: <reason>" on any fault. A size or
// coordinate beyond single precision is kept as an infinity of its sign, which the insertion
// driver refuses naming the box.
PageTaskMap parse_text_tasks(const std::string& json_str);

}  // namespace Korvane
