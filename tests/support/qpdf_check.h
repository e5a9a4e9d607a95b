// `qpdf --check` on a file, for tests that compare its verdict on an output with its verdict
// on the input.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace korvane_test {

// What `qpdf --check` reports: its exit status (0 clean, 3 warnings, 2 errors) and its
// warning and error lines, with the file's path taken out so that two files compare.
struct QpdfReport {
  int status = -1;
  std::set<std::string> problems;
};

QpdfReport qpdf_check(const std::string& path);

// The page count `qpdf --show-npages` prints; -1 when it prints none.
int qpdf_page_count(const std::string& path);

// Writes bytes to path; false on any failure.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace korvane_test
