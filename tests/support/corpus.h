// Where the shared read-only corpus of real PDF files lives.
#pragma once

#include <string>
#include <vector>

namespace korvane_test {

// The corpus root (holding real/ and bench/): $KORVANE_CORPUS_DIR, else ../shared/corpus next
// to the source tree. Empty when none exists.
std::string corpus_dir();

// Sorted paths of the *.pdf files in corpus_dir()/sub ("real" or "bench").
std::vector<std::string> corpus_files(const std::string& sub);

// Whole file contents; empty on failure.
std::vector<unsigned char> read_file_bytes(const std::string& path);

}  // namespace korvane_test
