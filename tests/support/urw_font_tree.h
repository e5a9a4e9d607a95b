// A resources/fonts/urw/ tree of bare CFF fonts, cut from the OpenType files of Debian's
// fonts-urw-base35, for tests of the substitute-font lookup.
#pragma once

#include <string>
#include <vector>

namespace korvane_test {

// Where fonts-urw-base35 installs its OpenType files.
std::string urw_opentype_dir();

// The 'CFF ' table of an OpenType file; empty when the file has none or is damaged.
std::vector<unsigned char> cff_table_of(const std::vector<unsigned char>& otf);

// Writes root/resources/fonts/urw/<name>.cff for the standard 14 families. False, with the
// reason in error, when a source file is missing or a file cannot be written.
bool make_urw_font_tree(const std::string& root, std::string& error);

// A fresh directory under the system temporary directory; removed with its contents by the
// destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace korvane_test
