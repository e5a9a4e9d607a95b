// A page's colour spaces. Not cached as a map: the ICC profiles and sampled functions in it are
// decoded once per document, and the rest is cheap to read again.
#include <mutex>
#include <string>

#include "fonts/color_space.h"
#include "pdf/document.h"

namespace KorExtract {

PageColorSpaceMap KorPdfDocument::get_page_color_space_map(int page_index) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  PageColorSpaceMap result;
  if (page_index < 0 || static_cast<size_t>(page_index) >= page_ids.size()) return result;
  const std::string resources = find_page_resources(page_index);
  if (resources.empty()) return result;
  build_color_space_map(this, find_resource_dict(resources, "/ColorSpace", true), result);
  return result;
}

}  // namespace KorExtract
