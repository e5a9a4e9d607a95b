// Page ranges as "1,3,5-7": 1-based page numbers and inclusive spans, in the order given.
#pragma once

#include <string>
#include <vector>

namespace KvFpdf {

// The 0-based page indexes named by text in a source document of page_count pages; false when text
// is not such a list or names a page outside the document, with reason saying which part of
// it is wrong and why.
bool parse_page_range(const std::string& text, int page_count, std::vector<int>& pages,
                      std::string& reason);

}  // namespace KvFpdf
