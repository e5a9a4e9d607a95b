// A page's colour spaces. Not cached as a map: the ICC profiles and sampled functions in it are
// decoded once per document, and the rest is cheap to read again.
#include <mutex>
#include <string>

#include "fonts/color_space.h"
#include "pdf/document.h"

namespace KorExtract {

PageColorSpaceMap KorPdfDocument::get_page_color_space_map(int page_index) {
  PageColorSpaceMap result;
  if (page_index < 0 || static_cast<size_t>(page_index) >= page_ids.size()) return result;
  std::string spaces;
  {
    // No document mutex: the walk only reads objects (see page_resource_refs).
    const std::string resources = find_page_resources(page_index);
    if (resources.empty()) return result;
    spaces = find_resource_dict(resources, "/ColorSpace", true);
  }
  // Built without the document mutex: a profile another worker is decoding is waited for, and
  // that worker needs the mutex to read its objects.
  build_color_space_map(this, spaces, result);
  return result;
}

}  // namespace KorExtract
