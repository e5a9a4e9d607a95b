/*
 * Finds the DejaVu font files the text insertion tests need and puts them, as copies or links,
 * into a test directory.
 */
#include "support/dejavu_fonts.h"

#include <cstdlib>
#include <filesystem>

namespace korvane_test {
namespace fs = std::filesystem;

std::string dejavu_dir() {
  const char* dir = std::getenv("KORVANE_DEJAVU_DIR");
  // An empty variable counts as unset.
  return dir != nullptr && *dir != '\0' ? dir : "/usr/share/fonts/truetype/dejavu";
}

std::string dejavu_file(const std::string& name) {
  return (fs::path(dejavu_dir()) / name).string();
}

bool dejavu_available() {
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSansMono.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}) {
    // All six faces must exist as regular files, and a single missing one makes the whole set
    // unavailable.
    if (!fs::is_regular_file(dejavu_file(name))) return false;
  }
  return true;
}

void copy_dejavu(const std::string& dir, std::initializer_list<const char*> names, bool link) {
  for (const char* name : names) {
    const fs::path target = fs::path(dir) / name;
    if (link) {
      // create_symlink throws if the target already exists, while the copy branch overwrites it.
      fs::create_symlink(dejavu_file(name), target);
    } else {
      fs::copy_file(dejavu_file(name), target, fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace korvane_test
