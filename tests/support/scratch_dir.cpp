/*
 * Makes and removes per-test temporary directories, and swaps the working directory for one scope.
 */
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace korvane_test {

std::string temp_template(const std::string& tag) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  // Without a usable temporary folder the template falls back to the current directory.
  if (ec) dir = ".";
  return (dir / ("korvane-" + tag + "-XXXXXX")).string();
}

ScratchDir::ScratchDir(const std::string& tag) {
  std::string templ = temp_template(tag);
  // mkdtemp fills in the XXXXXX in place, so templ then holds the made name; on failure path_
  // stays empty and nothing is removed later.
  if (mkdtemp(templ.data()) != nullptr) path_ = templ;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& dir)
    : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

}  // namespace korvane_test
