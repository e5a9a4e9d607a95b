// A fresh directory under the system's temporary folder for the files one test writes; removed
// with everything in it afterwards. Names are unique, so tests may run side by side.
#pragma once

#include <filesystem>
#include <string>

namespace korvane_test {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }
  // path()/name; nothing is created.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Makes dir the process's working directory and puts the old one back. Tests that use it change
// what every thread sees: their suites are named *Serial.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// The template for mkstemp / mkdtemp in the system's temporary folder:
// "<tmp>/korvane-<tag>-XXXXXX".
std::string temp_template(const std::string& tag);

}  // namespace korvane_test
