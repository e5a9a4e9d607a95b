#include "fonts/font_subset_prefix.h"

namespace KorExtract {

std::string strip_font_subset_prefix(std::string name) {
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  // A subset tag is whatever stands before the first '+', when that is 1 to 7 characters.
  const size_t plus = name.find('+');
  if (plus != std::string::npos && plus >= 1 && plus <= 7) name.erase(0, plus + 1);
  return name;
}

}  // namespace KorExtract
