/*
 * Builds the substitute-font tree by copying the 'CFF ' table out of each installed URW OpenType
 * file into a .cff file named after its target in kFiles. cff_table_of walks the table directory:
 * a 12-byte header whose bytes 4 and 5 give the table count, then 16-byte records of tag,
 * checksum, offset and length. TempDir gives a scratch location that disappears with its contents.
 */
#include "support/urw_font_tree.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <utility>

#include "support/corpus.h"

namespace korvane_test {

namespace {

// Big-endian 32-bit read; callers make sure at + 3 is in range.
uint32_t be32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Target file name -> OpenType source file.
const std::pair<const char*, const char*> kFiles[] = {
    {"StandardSymbolsPS", "StandardSymbolsPS"},
    {"Dingbats", "D050000L"},
    {"NimbusMonoPS-Regular", "NimbusMonoPS-Regular"},
    {"NimbusMonoPS-Italic", "NimbusMonoPS-Italic"},
    {"NimbusMonoPS-Bold", "NimbusMonoPS-Bold"},
    {"NimbusMonoPS-BoldItalic", "NimbusMonoPS-BoldItalic"},
    {"NimbusRoman-Regular", "NimbusRoman-Regular"},
    {"NimbusRoman-Italic", "NimbusRoman-Italic"},
    {"NimbusRoman-Bold", "NimbusRoman-Bold"},
    {"NimbusRoman-BoldItalic", "NimbusRoman-BoldItalic"},
    {"NimbusSans-Regular", "NimbusSans-Regular"},
    {"NimbusSans-Italic", "NimbusSans-Italic"},
    {"NimbusSans-Bold", "NimbusSans-Bold"},
    {"NimbusSans-BoldItalic", "NimbusSans-BoldItalic"},
};

}  // namespace

std::string urw_opentype_dir() { return "/usr/share/fonts/opentype/urw-base35/"; }

std::vector<unsigned char> cff_table_of(const std::vector<unsigned char>& otf) {
  if (otf.size() < 12) return {};
  const size_t tables = size_t(otf[4]) << 8 | otf[5];
  for (size_t i = 0; i < tables; ++i) {
    // Record i starts after the 12-byte header, e.g. i = 2 at byte 44.
    const size_t rec = 12 + 16 * i;
    // A directory cut short ends the search with nothing rather than reading past the end.
    if (rec + 16 > otf.size()) return {};
    if (otf[rec] != 'C' || otf[rec + 1] != 'F' || otf[rec + 2] != 'F' || otf[rec + 3] != ' ')
      continue;
    // Offset and length sit at bytes 8 and 12 of the record; held as 64-bit values so their sum
    // cannot wrap before the bounds check.
    const uint64_t offset = be32(otf, rec + 8), length = be32(otf, rec + 12);
    if (offset + length > otf.size()) return {};
    return std::vector<unsigned char>(otf.begin() + offset, otf.begin() + offset + length);
  }
  return {};
}

bool make_urw_font_tree(const std::string& root, std::string& error) {
  const std::filesystem::path dir = std::filesystem::path(root) / "resources" / "fonts" / "urw";
  std::error_code ec;
  // An already existing tree sets no error, so the function can be run again over the same root.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  for (const auto& [target, source] : kFiles) {
    const std::string from = urw_opentype_dir() + source + ".otf";
    const std::vector<unsigned char> cff = cff_table_of(read_file_bytes(from));
    // A source that yields no table, missing or damaged alike, stops the whole tree; files written
    // before it stay.
    if (cff.empty()) {
      error = "no CFF table in " + from + " (is fonts-urw-base35 installed?)";
      return false;
    }
    // Named after the target, e.g. D050000L.otf becomes Dingbats.cff; an existing file is
    // overwritten.
    std::ofstream out(dir / (std::string(target) + ".cff"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(cff.data()), static_cast<std::streamsize>(cff.size()));
    // The stream state covers both a failed open and a failed write.
    if (!out) {
      error = "cannot write " + (dir / target).string();
      return false;
    }
  }
  return true;
}

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    // create_directory returns false when the name exists, so the loop draws new numbers; other
    // failures throw.
    const auto candidate = base / ("korvane-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace korvane_test
