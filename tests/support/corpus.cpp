#include "support/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane_test {

std::string corpus_dir() {
  namespace fs = std::filesystem;
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("KORVANE_CORPUS_DIR")) candidates.emplace_back(env);
  candidates.emplace_back(std::string(KORVANE_SOURCE_DIR) + "/../shared/corpus");
  for (const auto& c : candidates) {
    std::error_code ec;
    if (fs::is_directory(fs::path(c) / "real", ec)) return fs::weakly_canonical(c).string();
  }
  return {};
}

std::vector<std::string> corpus_files(const std::string& sub) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::string root = corpus_dir();
  if (root.empty()) return out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(root) / sub, ec)) {
    if (e.path().extension() == ".pdf") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<unsigned char> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace korvane_test
