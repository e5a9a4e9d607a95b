// Developer tool: writes the crafted files of tests/support/hostile_pdfs.h and
// hostile_render_pdfs.h at full size, so that opening, decoding and drawing them can be timed
// (bench/hostile_bench.sh). With --huge it adds a file of 19 million object headers and no
// cross-reference data (about 200 MB).
//   gen_hostile_pdfs DIR [--huge]
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/hostile_pdfs.h"
#include "support/hostile_render_pdfs.h"

int main(int argc, char** argv) {
  const bool huge = argc == 3 && std::string(argv[2]) == "--huge";
  if (argc != 2 && !huge) {
    std::fputs("usage: gen_hostile_pdfs DIR [--huge]\n", stderr);
    return 1;
  }
  std::vector<korvane_test::HostilePdf> pdfs = korvane_test::hostile_pdfs_full_size();
  for (korvane_test::HostilePdf& pdf : korvane_test::hostile_render_pdfs_full_size()) {
    pdfs.push_back(std::move(pdf));
  }
  if (huge) pdfs.push_back({"huge_many_headers", korvane_test::hostile_many_headers(19000000)});
  for (const korvane_test::HostilePdf& pdf : pdfs) {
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
