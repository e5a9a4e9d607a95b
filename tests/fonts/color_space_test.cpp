/*
 * Tests parse_color_space, which turns a colour-space description into a KorColorSpaceDef. The
 * description can be a name, an array, an inline dictionary or an object reference, and named
 * resource entries are followed through a depth counter. colour_doc supplies a three-page document
 * whose fixture objects the descriptions refer to by id, including ICC profile streams built by
 * the icc fixtures. build_color_space_map fills a page map from a /ColorSpace dictionary,
 * resolve_color_space looks an operand name up against it, and get_page_color_space_map applies
 * this to each page's resources. The family numbers follow the device and special-space names,
 * such as /DeviceRGB 2, /Separation 6 and /Pattern 9.
 */
#include "fonts/color_space.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/font_fixtures.h"
#include "support/icc_fixtures.h"

namespace {

using KorExtract::KorColorSpaceDef;
using KorExtract::PageColorSpaceMap;
using KorExtract::parse_color_space;
using korvane_test::FixtureObject;
using Entries = std::map<std::string, std::string>;

// Builds a profile with colorant XYZ tags and one shared gamma curve for all three channels. The
// header colour space is a parameter, so a profile can claim GRAY while /N says 3.
std::string rgb_profile(const std::string& space = "RGB ") {
  const std::string curve = korvane_test::icc_curv_gamma(0x01CD);
  return korvane_test::icc_profile(
      space, {{"rXYZ", korvane_test::icc_xyz(0.4360, 0.2225, 0.0139)},
              {"gXYZ", korvane_test::icc_xyz(0.3851, 0.7169, 0.0971)},
              {"bXYZ", korvane_test::icc_xyz(0.1431, 0.0606, 0.7139)},
              {"rTRC", curve},
              {"gTRC", curve},
              {"bTRC", curve}});
}

// Object 12 is sampled on a 2 by 2 grid with four outputs, since its /Range has eight numbers, at
// 8 bits each: 2 × 2 × 4 = 16 bytes.
std::string sampled_two_inputs() { return std::string(16, '\x80'); }

// Objects that colour-space descriptions refer to.
std::shared_ptr<KorExtract::KorPdfDocument> colour_doc() {
  // Reads a profile installed on the system. The first test asserts it is non-empty, so a missing
  // package fails with a hint rather than a wrong family.
  const std::vector<uint8_t> srgb = korvane_test::installed_icc_profile("sRGB.icc");
  // Page 0 reaches its resources through object 6, page 1 has none and page 2 has them inline.
  // Object 40 refers to itself and object 41 is an Indexed space based on itself, which tests that
  // a loop ends. The fifth field marks streams stored compressed.
  return korvane_test::pages_doc(
      {"/Resources 6 0 R", "", "/Resources << /ColorSpace << /A /DeviceGray >> >>"},
      {
          FixtureObject{6, "<< /ColorSpace 7 0 R /Font << >> >>"},
          FixtureObject{7, "<< /CS0 [/ICCBased 20 0 R] /CS1 /CS2 /CS2 /DeviceCMYK "
                           "/Sep [/Separation /Spot /DeviceRGB 12 0 R] >>"},
          FixtureObject{12, "/FunctionType 0 /Size [2 2] /BitsPerSample 8 "
                            "/Range [0 1 0 1 0 1 0 1]",
                        true, sampled_two_inputs()},
          FixtureObject{13, "<< /FunctionType 2 /C0 [1 1 1] /C1 [1 0 0] >>"},
          FixtureObject{20, "/N 3", true, rgb_profile(), true},
          FixtureObject{21, "/N 3", true, rgb_profile("GRAY")},
          FixtureObject{22, "/N 1", true, "x"},
          FixtureObject{23, "/N 4", true, "x"},
          FixtureObject{24, "/N 5 /Alternate /DeviceCMYK", true, "x"},
          FixtureObject{25, "/Name /X /N 3", true, rgb_profile()},
          FixtureObject{26, "/N 3", true, std::string(srgb.begin(), srgb.end()), true},
          FixtureObject{27, "/N 2000000000", true, "x"},
          FixtureObject{30, "/DeviceRGB"},
          FixtureObject{31, "[/ICCBased 20 0 R]"},
          FixtureObject{40, "40 0 R"},
          FixtureObject{41, "[/Indexed 41 0 R 1 <00>]"},
      });
}

// Expected values for one description. function_type is the parsed function's type, or -1 when no
// function is attached.
struct SpaceCase {
  std::string text;
  int family;
  int ncomp;
  int alt_family;
  int alt_ncomp;
  int function_type;  // -1: none
  bool icc_matrix;
};

// has_function is checked against function_type >= 0, so a def with a type but no function, or the
// reverse, fails.
void expect_space(const KorColorSpaceDef& cs, const SpaceCase& c) {
  EXPECT_EQ(cs.family, c.family);
  EXPECT_EQ(cs.ncomp, c.ncomp);
  EXPECT_EQ(cs.alt_family, c.alt_family);
  EXPECT_EQ(cs.alt_ncomp, c.alt_ncomp);
  EXPECT_EQ(cs.has_function, c.function_type >= 0);
  EXPECT_EQ(cs.function_type, c.function_type);
  EXPECT_EQ(cs.has_icc_matrix, c.icc_matrix);
}

// Names are case-sensitive, /devicergb gives family 0, while abbreviations such as /RGB, /G and /I
// are accepted. A bare /Indexed name fails, but a one-element [/Indexed] still gives family 8. A
// DeviceN colourant list counts only names, so (x) and 3 are skipped. Inline ICC dictionaries with
// /N 1, 3 or 4 map straight to the device family, and others stay family 5. A stream gets a matrix
// only when its profile header agrees with /N.
TEST(ParseColorSpace, TableOfCases) {
  auto doc = colour_doc();
  ASSERT_TRUE(doc);
  ASSERT_FALSE(korvane_test::installed_icc_profile("sRGB.icc").empty())
      << "install icc-profiles-free";
  const SpaceCase cases[] = {
      // Names and calibrated spaces.
      {"/DeviceRGB", 2, 3, 0, 0, -1, false},
      {" /RGB ", 2, 3, 0, 0, -1, false},
      {"[/DeviceRGB]", 2, 3, 0, 0, -1, false},
      {"[/CalRGB << /WhitePoint [0.95 1 1.09] >>]", 2, 3, 0, 0, -1, false},
      {"/CalGray", 1, 1, 0, 0, -1, false},
      {"/G", 1, 1, 0, 0, -1, false},
      {"/CMYK", 3, 4, 0, 0, -1, false},
      {"/Lab", 4, 3, 0, 0, -1, false},
      {"/Pattern", 9, 0, 0, 0, -1, false},
      {"/devicergb", 0, 0, 0, 0, -1, false},
      {"/Indexed", 0, 0, 0, 0, -1, false},
      {"[/Foo 1]", 0, 0, 0, 0, -1, false},
      {"[]", 0, 0, 0, 0, -1, false},
      {"(DeviceRGB)", 0, 0, 0, 0, -1, false},
      {"", 0, 0, 0, 0, -1, false},
      // Spaces over other spaces.
      {"[/Indexed /DeviceRGB 255 <00FF00>]", 8, 1, 2, 3, -1, false},
      {"[/I /G 1 (ab)]", 8, 1, 1, 1, -1, false},
      {"[/Indexed]", 8, 1, 0, 0, -1, false},
      {"[/Pattern /DeviceRGB]", 9, 3, 2, 3, -1, false},
      {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
       "/C1 [0 0.5 1 0] /N 1 >>]",
       6, 1, 3, 4, 2, false},
      {"[/Separation /All /DeviceGray]", 6, 1, 1, 1, -1, false},
      {"[/Separation /S /DeviceRGB 13 0 R]", 6, 1, 2, 3, 2, false},
      {"[/Separation /S /DeviceRGB [13 0 R 13 0 R 13 0 R]]", 6, 1, 2, 3, -1, false},
      {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK 12 0 R]", 7, 2, 3, 4, 0, false},
      {"[/DeviceN [/Cyan (x) /Magenta 3] /DeviceCMYK 12 0 R << /Subtype /NChannel >>]", 7, 2, 3,
       4, 0, false},
      {"[/DeviceN /Cyan /DeviceCMYK]", 7, 1, 3, 4, -1, false},
      {"[/Separation /S [/ICCBased 20 0 R] 13 0 R]", 6, 1, 5, 3, 2, false},
      // A space asking for two billion outputs gets no function rather than a huge array.
      {"[/Separation /S [/ICCBased 27 0 R] << /FunctionType 2 >>]", 6, 1, 5, 2000000000, -1,
       false},
      // ICC-based spaces: inline dictionaries decide by /N, streams by /N and their profile.
      {"[/ICCBased]", 5, 3, 0, 0, -1, false},
      {"[/ICCBased << /N 4 >>]", 3, 4, 0, 0, -1, false},
      {"[/ICCBased << /N 1 >>]", 1, 1, 0, 0, -1, false},
      {"[/ICCBased << /N 3 >>]", 2, 3, 0, 0, -1, false},
      {"[/ICCBased << /N 2 >>]", 5, 2, 0, 0, -1, false},
      {"[/ICCBased << >>]", 5, 3, 0, 0, -1, false},
      {"[/ICCBased 20 0 R]", 5, 3, 0, 0, -1, true},
      {"[/ICCBased 21 0 R]", 5, 3, 0, 0, -1, false},  // header says GRAY
      {"[/ICCBased 22 0 R]", 1, 1, 0, 0, -1, false},
      {"[/ICCBased 23 0 R]", 3, 4, 0, 0, -1, false},
      {"[/ICCBased 24 0 R]", 5, 5, 0, 0, -1, false},
      {"[/ICCBased 25 0 R]", 5, 3, 0, 0, -1, true},  // "/Name" before "/N" is another key
      {"[/ICCBased 26 0 R]", 5, 3, 0, 0, -1, true},   // installed sRGB profile, compressed
      {"[/ICCBased 99 0 R]", 5, 3, 0, 0, -1, false},
      {"[/ICCBased 30 0 R]", 2, 3, 0, 0, -1, false},
      // References to objects holding descriptions, and to themselves.
      {"30 0 R", 2, 3, 0, 0, -1, false},
      {"31 0 R", 5, 3, 0, 0, -1, true},
      {"40 0 R", 0, 0, 0, 0, -1, false},
      {"41 0 R", 8, 1, 8, 1, -1, false},
      {"99 0 R", 0, 0, 0, 0, -1, false},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Parsing starts at depth 0 with no named entries, so a name like /CS0 is not resolved here.
    expect_space(parse_color_space(c.text, doc.get(), {}, 0), c);
  }

  // The DeviceN function gets the colourant count as inputs and the alternate's as outputs.
  const KorColorSpaceDef devn =
      parse_color_space("[/DeviceN [/Cyan /Magenta] /DeviceCMYK 12 0 R]", doc.get(), {}, 0);
  // Outputs come from the alternate's component count, not from the function's own /Range.
  EXPECT_EQ(devn.function_inputs, 2);
  EXPECT_EQ(devn.function_outputs, 4);
  // The profile's curve: one entry 0x01CD is gamma 1.80078125.
  const KorColorSpaceDef icc = parse_color_space("[/ICCBased 20 0 R]", doc.get(), {}, 0);
  EXPECT_EQ(icc.tone_curves[0].gamma, 1.80078125f);
  // Without a document nothing is followed.
  expect_space(parse_color_space("[/ICCBased 20 0 R]", nullptr, {}, 0),
               {"", 5, 3, 0, 0, -1, false});
}

// A white point with a component at or below zero, fewer than three numbers, or no inline array
// falls back to the D50 values. A non-number inside the array is skipped, so [0.9505 x 1 1.089]
// still reads three numbers.
TEST(ParseColorSpace, LabWhitePoint) {
  const struct {
    std::string text;
    std::array<float, 3> white;
  } cases[] = {
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {0.9505f, 1.0f, 1.089f}},
      {"[/Lab << /WhitePoint [0.9505 0 1.089] >>]", {0.9642f, 1.0f, 0.8249f}},
      {"[/Lab << /WhitePoint [0.9505 x 1 1.089] >>]", {0.9505f, 1.0f, 1.089f}},
      {"[/Lab << /WhitePoint [0.9505 1] >>]", {0.9642f, 1.0f, 0.8249f}},
      {"[/Lab << /WhitePoint 5 0 R >>]", {0.9642f, 1.0f, 0.8249f}},
      {"[/Lab 5 0 R]", {0.9642f, 1.0f, 0.8249f}},
      {"[/Lab]", {0.9642f, 1.0f, 0.8249f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const KorColorSpaceDef cs = parse_color_space(c.text, nullptr, {}, 0);
    EXPECT_EQ(cs.family, 4);
    EXPECT_EQ(cs.ncomp, 3);
    EXPECT_EQ(cs.white_point, c.white);
  }
}

// Entries map resource names to description text. A name that names itself, or no entry at all,
// ends in family 0.
TEST(ParseColorSpace, EntriesNameEachOtherWithinTheDepthLimit) {
  const Entries entries = {{"CS0", "/CS1"}, {"CS1", "/DeviceGray"}, {"Self", "/Self"},
                           {"Ix", "[/Indexed /CS0 3 <>]"}};
  EXPECT_EQ(parse_color_space("/CS0", nullptr, entries, 0).family, 1);
  EXPECT_EQ(parse_color_space("/Self", nullptr, entries, 0).family, 0);
  EXPECT_EQ(parse_color_space("/Missing", nullptr, entries, 0).family, 0);
  const KorColorSpaceDef ix = parse_color_space("/Ix", nullptr, entries, 0);
  EXPECT_EQ(ix.family, 8);
  EXPECT_EQ(ix.alt_family, 1);

  // A chain of names: descriptions nested eleven deep are not read.
  Entries chain;
  // Each Ci names C(i+1) up to C20, which is /DeviceRGB.
  for (int i = 0; i < 20; ++i) chain["C" + std::to_string(i)] = "/C" + std::to_string(i + 1);
  chain["C20"] = "/DeviceRGB";
  // From /C11 it takes ten lookups to reach /DeviceRGB, which is within the limit. From /C10 it
  // takes eleven, and the result is family 0.
  EXPECT_EQ(parse_color_space("/C11", nullptr, chain, 0).family, 2);
  EXPECT_EQ(parse_color_space("/C10", nullptr, chain, 0).family, 0);
}

// Parsing adds or overwrites entries but never removes them, so Old survives and CS0 is replaced.
// Loop is stored as family 0 rather than left out. /Empty has no value and gets no entry.
TEST(BuildColorSpaceMap, AddsAndReplacesEntries) {
  PageColorSpaceMap map;
  map["Old"].family = 7;
  map["CS0"].family = 9;
  KorExtract::build_color_space_map(nullptr,
                                    "<< /CS0 /CS1 /CS1 /DeviceGray /Loop /Loop /Empty >>", map);
  EXPECT_EQ(map.at("Old").family, 7);
  EXPECT_EQ(map.at("CS0").family, 1);
  EXPECT_EQ(map.at("CS1").family, 1);
  EXPECT_EQ(map.at("Loop").family, 0);
  EXPECT_EQ(map.count("Empty"), 0u);
  // An empty dictionary text leaves the existing four entries unchanged.
  KorExtract::build_color_space_map(nullptr, "", map);
  EXPECT_EQ(map.size(), 4u);
}

// Device family names, full or abbreviated, take precedence over a resource of the same name, so
// the RGB entry of family 8 is ignored. Next come resource names, and anything else returns the
// current space. Lookup is case-sensitive, so cs0 is not CS0.
TEST(ResolveColorSpace, FamilyNamesWinThenResourcesThenCurrent) {
  PageColorSpaceMap map;
  map["RGB"].family = 8;
  map["CS0"].family = 6;
  map["CS0"].alt_family = 3;
  KorColorSpaceDef current;
  current.family = 4;
  EXPECT_EQ(KorExtract::resolve_color_space("DeviceCMYK", map, current).family, 3);
  EXPECT_EQ(KorExtract::resolve_color_space("RGB", map, current).family, 2);
  EXPECT_EQ(KorExtract::resolve_color_space("CS0", map, current).alt_family, 3);
  EXPECT_EQ(KorExtract::resolve_color_space("CS9", map, current).family, 4);
  EXPECT_EQ(KorExtract::resolve_color_space("cs0", map, current).family, 4);
}

TEST(GetPageColorSpaceMap, ResourcesByReferenceInlineAndMissing) {
  auto doc = colour_doc();
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->count_pages(), 3u);
  // Page 0: resources and their /ColorSpace both by reference.
  const PageColorSpaceMap page0 = doc->get_page_color_space_map(0);
  // CS0, CS1, CS2 and Sep from object 7. CS1 follows /CS2 to DeviceCMYK.
  ASSERT_EQ(page0.size(), 4u);
  EXPECT_TRUE(page0.at("CS0").has_icc_matrix);
  EXPECT_EQ(page0.at("CS1").family, 3);
  EXPECT_EQ(page0.at("Sep").family, 6);
  EXPECT_EQ(page0.at("Sep").function_type, 0);
  EXPECT_TRUE(doc->get_page_color_space_map(1).empty());  // no resources
  const PageColorSpaceMap page2 = doc->get_page_color_space_map(2);
  ASSERT_EQ(page2.size(), 1u);
  EXPECT_EQ(page2.at("A").family, 1);
  // Page indexes past the end or below zero give an empty map instead of failing.
  EXPECT_TRUE(doc->get_page_color_space_map(3).empty());
  EXPECT_TRUE(doc->get_page_color_space_map(-1).empty());
}

}  // namespace
