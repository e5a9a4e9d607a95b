/*
 * Builds ICC profile bytes for tests. The icc_ tag writers produce big-endian tag data.
 * icc_profile lays out a header, a tag directory and that data, using offsets and sizes it
 * computes unless a tag overrides them. installed_icc_profile reads a file from the system
 * directory or from $KORVANE_ICC_DIR.
 */
#include "support/icc_fixtures.h"

#include <cmath>
#include <cstdlib>

#include "support/corpus.h"

namespace korvane_test {

namespace {

void put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

uint32_t s15fixed16(double v) {
  // Rounds v × 65536 to an int32 and keeps its bits: 1.0 gives 0x00010000 and -0.5 gives
  // 0xFFFF8000.
  return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)));
}

}  // namespace

std::string icc_xyz(double x, double y, double z) {
  std::string s = "XYZ ";
  put32(s, 0);
  for (double v : {x, y, z}) put32(s, s15fixed16(v));
  return s;
}

std::string icc_curv_gamma(uint16_t u8fixed8) {
  std::string s = "curv";
  put32(s, 0);
  put32(s, 1);
  put16(s, u8fixed8);
  return s;
}

std::string icc_curv_table(const std::vector<uint16_t>& entries) {
  std::string s = "curv";
  put32(s, 0);
  put32(s, static_cast<uint32_t>(entries.size()));
  for (uint16_t e : entries) put16(s, e);
  return s;
}

std::string icc_para(uint16_t function_type, double gamma) {
  std::string s = "para";
  put32(s, 0);
  put16(s, function_type);
  put16(s, 0);
  put32(s, s15fixed16(gamma));
  // Type 3 carries a, b, c and d after gamma, so 16 zero bytes follow it.
  if (function_type == 3) s += std::string(16, '\0');  // a, b, c, d as zeros
  return s;
}

std::string icc_profile(const std::string& color_space, const std::vector<IccTag>& tags) {
  std::string header(128, '\0');
  header.replace(12, 4, "mntr");
  header.replace(16, 4, color_space);
  header.replace(20, 4, "XYZ ");
  header.replace(36, 4, "acsp");
  std::string directory;
  put32(directory, static_cast<uint32_t>(tags.size()));
  std::string data;
  // Tag data begins after the 128-byte header, the 4-byte count and 12 bytes per entry, so with
  // two tags it starts at 156.
  const size_t data_start = 128 + 4 + 12 * tags.size();
  for (const IccTag& tag : tags) {
    const size_t offset = data_start + data.size();
    directory += tag.sig.substr(0, 4);
    put32(directory, static_cast<uint32_t>(tag.offset >= 0 ? tag.offset : offset));
    put32(directory, static_cast<uint32_t>(tag.size >= 0 ? tag.size : tag.data.size()));
    data += tag.data;
    while (data.size() % 4 != 0) data += '\0';
  }
  std::string profile = header + directory + data;
  const uint32_t total = static_cast<uint32_t>(profile.size());
  std::string size_field;
  put32(size_field, total);
  // The size field is filled in last, once padding has fixed the total length.
  profile.replace(0, 4, size_field);
  return profile;
}

std::vector<uint8_t> installed_icc_profile(const std::string& name) {
  const char* dir = std::getenv("KORVANE_ICC_DIR");
  // An unset or empty variable falls back to the default directory.
  const std::string base = dir != nullptr && *dir != '\0' ? dir : "/usr/share/color/icc";
  return read_file_bytes(base + "/" + name);
}

}  // namespace korvane_test
