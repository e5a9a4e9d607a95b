#include "fonts/icc_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/color_conversion.h"
#include "support/icc_fixtures.h"

namespace {

using KorExtract::IccToneCurve;
using KorExtract::KorColorSpaceDef;
using KorExtract::read_icc_curve;
using KorExtract::read_icc_rgb_profile;
using KorExtract::read_icc_xyz_tag;
using korvane_test::IccTag;
using korvane_test::icc_curv_gamma;
using korvane_test::icc_curv_table;
using korvane_test::icc_para;
using korvane_test::icc_profile;
using korvane_test::icc_xyz;
using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ReadIccXyzTag, BoundsAndSignature) {
  const Bytes tag = B("pad!" + icc_xyz(0.5, -1.25, 2.0));  // the tag at offset 4, 20 bytes
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(read_icc_xyz_tag(tag, 4, 20, x, y, z));
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(y, -1.25f);
  EXPECT_EQ(z, 2.0f);
  EXPECT_FALSE(read_icc_xyz_tag(tag, 4, 19, x, y, z));  // too small for XYZType
  EXPECT_FALSE(read_icc_xyz_tag(tag, 4, 21, x, y, z));  // runs past the profile
  EXPECT_FALSE(read_icc_xyz_tag(tag, 0, 24, x, y, z));  // wrong signature
  EXPECT_FALSE(read_icc_xyz_tag(tag, 24, 0, x, y, z));
  // offset + size would wrap around to a small number.
  EXPECT_FALSE(read_icc_xyz_tag(tag, SIZE_MAX - 3, 24, x, y, z));
  EXPECT_FALSE(read_icc_xyz_tag(tag, 4, SIZE_MAX, x, y, z));
}

TEST(ReadIccCurve, TableOfCases) {
  const struct {
    std::string what;
    std::string tag;
    size_t size_delta;  // subtracted from the tag's own length
    bool ok;
    int type;
    float gamma;
    size_t entries;
  } cases[] = {
      {"identity", icc_curv_table({}), 0, true, 0, 1.0f, 0},
      {"gamma 1.80078125", icc_curv_gamma(0x01CD), 0, true, 1, 1.80078125f, 0},
      {"gamma 0 becomes 1", icc_curv_gamma(0), 0, true, 1, 1.0f, 0},
      {"table", icc_curv_table({0, 0x8000, 0xFFFF}), 0, true, 2, 1.0f, 3},
      {"table longer than its tag", icc_curv_table(std::vector<uint16_t>(256, 1)), 412, false, 0,
       1.0f, 0},
      {"para type 0", icc_para(0, 2.2), 0, true, 1, static_cast<float>(144179) / 65536.0f, 0},
      {"para negative gamma", icc_para(0, -1.0), 0, true, 1, 1.0f, 0},
      {"para type 3", icc_para(3, 2.4), 0, false, 0, 1.0f, 0},
      {"para too short", icc_para(0, 2.2), 1, false, 0, 1.0f, 0},
      {"other type", "sf32" + std::string(12, '\0'), 0, false, 0, 1.0f, 0},
      {"header only", "curv" + std::string(7, '\0'), 0, false, 0, 1.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes profile = B(c.tag);
    IccToneCurve curve{2, 5.0f, {1.0f}};  // reset by every call
    EXPECT_EQ(read_icc_curve(profile, 0, profile.size() - c.size_delta, curve), c.ok);
    EXPECT_EQ(curve.type, c.type);
    EXPECT_FLOAT_EQ(curve.gamma, c.gamma);
    EXPECT_EQ(curve.table.size(), c.entries);
  }
  const Bytes table = B(icc_curv_table({0, 0x8000, 0xFFFF}));
  IccToneCurve curve;
  ASSERT_TRUE(read_icc_curve(table, 0, table.size(), curve));
  EXPECT_FLOAT_EQ(curve.table[1], 32768.0f / 65535.0f);
  EXPECT_FLOAT_EQ(curve.table[2], 1.0f);
  // A gamma count of one needs its two value bytes inside the profile.
  const Bytes cut = B(icc_curv_gamma(0x0100).substr(0, 13));
  EXPECT_FALSE(read_icc_curve(cut, 0, 12, curve));
}

std::vector<IccTag> rgb_tags(const std::string& curve) {
  return {{"rXYZ", icc_xyz(0.4360, 0.2225, 0.0139)}, {"gXYZ", icc_xyz(0.3851, 0.7169, 0.0971)},
          {"bXYZ", icc_xyz(0.1431, 0.0606, 0.7139)}, {"rTRC", curve},
          {"gTRC", curve},                            {"bTRC", curve}};
}

TEST(ReadIccRgbProfile, HandMadeProfiles) {
  KorColorSpaceDef cs;
  ASSERT_TRUE(read_icc_rgb_profile(B(icc_profile("RGB ", rgb_tags(icc_curv_gamma(0x01CD)))), cs));
  EXPECT_TRUE(cs.has_icc_matrix);
  // Rows X, Y, Z; columns red, green, blue; s15Fixed16 values as stored.
  EXPECT_NEAR(cs.icc_matrix[0], 0.4360f, 1e-4f);
  EXPECT_NEAR(cs.icc_matrix[1], 0.3851f, 1e-4f);
  EXPECT_NEAR(cs.icc_matrix[3], 0.2225f, 1e-4f);
  EXPECT_NEAR(cs.icc_matrix[8], 0.7139f, 1e-4f);
  EXPECT_EQ(cs.tone_curves[2].type, 1);
  EXPECT_EQ(cs.tone_curves[2].gamma, 1.80078125f);

  auto fails = [](const std::string& what, const std::string& profile) {
    SCOPED_TRACE(what);
    KorColorSpaceDef untouched;
    EXPECT_FALSE(read_icc_rgb_profile(B(profile), untouched));
    EXPECT_FALSE(untouched.has_icc_matrix);
    EXPECT_EQ(untouched.tone_curves[0].type, 0);
  };
  fails("gray header", icc_profile("GRAY", rgb_tags(icc_curv_gamma(0x0100))));
  std::vector<IccTag> no_blue_curve = rgb_tags(icc_curv_gamma(0x0100));
  no_blue_curve.pop_back();
  fails("no bTRC", icc_profile("RGB ", no_blue_curve));
  fails("para type 3 curves", icc_profile("RGB ", rgb_tags(icc_para(3, 2.4))));
  std::vector<IccTag> bad_xyz = rgb_tags(icc_curv_gamma(0x0100));
  bad_xyz[1].data = "XYZ " + std::string(8, '\0');
  fails("short XYZ tag", icc_profile("RGB ", bad_xyz));
  fails("header only", icc_profile("RGB ", {}).substr(0, 131));

  // A tag whose offset plus size wraps in 32 bits is dropped, not read at the wrapped place.
  std::vector<IccTag> wrapping = rgb_tags(icc_curv_gamma(0x0100));
  wrapping[3].offset = 0xFFFFFFF0u;
  wrapping[3].size = 0x20;
  fails("wrapping tag", icc_profile("RGB ", wrapping));
  // A tag count far beyond the profile: entries are read up to its end, the real ones first.
  std::string huge_count = icc_profile("RGB ", rgb_tags(icc_curv_gamma(0x0100)));
  huge_count.replace(128, 4, "\xff\xff\xff\xff");
  KorColorSpaceDef read_anyway;
  EXPECT_TRUE(read_icc_rgb_profile(B(huge_count), read_anyway));

  // A later entry with the same signature replaces the earlier one.
  std::vector<IccTag> twice = rgb_tags(icc_para(3, 2.4));
  for (const char* sig : {"rTRC", "gTRC", "bTRC"}) twice.push_back({sig, icc_curv_gamma(0x0200)});
  KorColorSpaceDef replaced;
  ASSERT_TRUE(read_icc_rgb_profile(B(icc_profile("RGB ", twice)), replaced));
  EXPECT_EQ(replaced.tone_curves[0].gamma, 2.0f);
}

// Installed profiles, with colours worked out from their tags by the formulas of the
// conversion (float arithmetic, D50 to sRGB matrix, sRGB curve).
TEST(ReadIccRgbProfile, DebianProfiles) {
  const struct {
    std::string file;
    bool has_matrix;
    float r, g, b;
    uint32_t rgb;
  } cases[] = {
      {"sRGB.icc", true, 1, 0, 0, 0xFF0000},  // 1024-entry curv tables
      {"sRGB.icc", true, 0.5f, 0.5f, 0.5f, 0x80807F},
      {"sRGB.icc", true, 0.2f, 0.4f, 0.6f, 0x336699},
      {"compatibleWithAdobeRGB1998.icc", true, 0.5f, 0.5f, 0.5f, 0x818180},  // curv gamma
      {"colord/AdobeRGB1998.icc", true, 0.5f, 0.5f, 0.5f, 0x818180},         // para type 0
      {"colord/AdobeRGB1998.icc", true, 0, 1, 0, 0x00FF00},
      {"LStar-RGB.icc", true, 0.3f, 0.6f, 0.9f, 0x0096E7},                    // 256 entries
      {"colord/Rec709.icc", true, 0.25f, 0.5f, 0.75f, 0x4F8BC6},             // 4096 entries
      {"colord/sRGB.icc", false, 0, 0, 0, 0},                                 // para type 3
      {"Gray.icc", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes profile = korvane_test::installed_icc_profile(c.file);
    ASSERT_FALSE(profile.empty()) << "install icc-profiles-free and colord-data";
    KorColorSpaceDef cs;
    cs.family = 5;
    cs.ncomp = 3;
    ASSERT_EQ(read_icc_rgb_profile(profile, cs), c.has_matrix);
    if (!c.has_matrix) continue;
    uint32_t rgb = 0;
    ASSERT_TRUE(KorExtract::components_to_rgb(5, {c.r, c.g, c.b}, cs, rgb));
    EXPECT_EQ(rgb, c.rgb);
  }
}

}  // namespace
