// Developer tool: writes the crafted files of tests/support/hostile_pdfs.h at full size, so
// that opening and decoding them can be timed (bench/hostile_bench.sh).
//   gen_hostile_pdfs DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "support/hostile_pdfs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gen_hostile_pdfs DIR\n", stderr);
    return 1;
  }
  for (const korvane_test::HostilePdf& pdf : korvane_test::hostile_pdfs_full_size()) {
    const std::string path = std::string(argv[1]) + "/" + pdf.name + ".pdf";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pdf.bytes.data()),
              static_cast<std::streamsize>(pdf.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "gen_hostile_pdfs: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), pdf.bytes.size());
  }
  return 0;
}
