// ICC profiles for tests: hand-made ones with chosen tags, and the installed Debian profiles
// (icc-profiles-free, colord-data) under /usr/share/color/icc or $KORVANE_ICC_DIR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane_test {

// Tag data as stored in a profile, type signature first.
std::string icc_xyz(double x, double y, double z);
std::string icc_curv_gamma(uint16_t u8fixed8);
std::string icc_curv_table(const std::vector<uint16_t>& entries);
std::string icc_para(uint16_t function_type, double gamma);

struct IccTag {
  std::string sig;
  std::string data;
  int64_t offset = -1;  // written in the directory instead of the real place when >= 0
  int64_t size = -1;    // likewise for the size
};

// A 128-byte header naming the colour space, the tag directory, then the tags' data.
std::string icc_profile(const std::string& color_space, const std::vector<IccTag>& tags);

// The bytes of an installed profile (a path below the ICC directory); empty when missing.
std::vector<uint8_t> installed_icc_profile(const std::string& name);

}  // namespace korvane_test
