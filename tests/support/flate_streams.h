// Finds the FlateDecode streams of a PDF file by scanning its bytes for "stream" keywords,
// independently of the library's object reader: for tests and benchmarks of the inflater.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane_test {

struct FlateStream {
  size_t offset;  // of the first data byte in the file
  std::vector<uint8_t> data;
};

// Every stream whose dictionary's /Filter is, or begins with, /FlateDecode or /Fl. The data
// ends after /Length bytes when /Length is a direct number that fits, else before "endstream"
// (without the end-of-line in front of it).
std::vector<FlateStream> find_flate_streams(const std::vector<uint8_t>& file);

}  // namespace korvane_test
