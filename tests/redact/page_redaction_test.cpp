#include "redact/page_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/font_fixtures.h"

namespace {

using korvane::KorRedactZone;
using korvane::KorRedactZone_TopDown;

std::vector<float> as_list(const KorRedactZone& z) { return {z.x0, z.y0, z.x1, z.y1}; }

TEST(PageRedaction, ZonesInUserSpace) {
  const float upright[6] = {1, 0, 0, -1, 0, 800};  // a 600 x 800 page from the origin
  const float quarter[6] = {0, 1, 1, 0, 0, 0};     // a quarter turn: x and y exchanged
  const float singular[6] = {1, 1, 1, 1, 0, 0};
  const struct {
    const char* name;
    const float* matrix;
    KorExtract::Rect media;
    KorRedactZone_TopDown zone;
    std::vector<float> expected;
  } cases[] = {
      {"upright with matrix", upright, {0, 0, 600, 800}, {10, 20, 30, 40}, {10, 760, 30, 780}},
      {"upright without matrix", nullptr, {0, 0, 600, 800}, {10, 20, 30, 40}, {10, 760, 30, 780}},
      {"quarter turn", quarter, {0, 0, 600, 800}, {10, 20, 30, 40}, {20, 10, 40, 30}},
      {"matrix orders the corners", upright, {0, 0, 600, 800}, {30, 40, 10, 20},
       {10, 760, 30, 780}},
      {"singular matrix uses the media box", singular, {0, 0, 600, 800}, {10, 20, 30, 40},
       {10, 760, 30, 780}},
      {"media box offset", nullptr, {50, 100, 650, 900}, {10, 20, 30, 40}, {60, 860, 80, 880}},
      {"top below bottom without matrix", nullptr, {0, 0, 600, 800}, {10, 40, 30, 20},
       {10, 780, 30, 760}},
  };
  for (const auto& c : cases) {
    const auto zones = korvane::zones_in_user_space({c.zone}, c.matrix, c.media);
    ASSERT_EQ(zones.size(), 1u) << c.name;
    EXPECT_EQ(as_list(zones[0]), c.expected) << c.name;
  }
}

// A page without content, or whose content does not decode, gives nothing to write and leaves
// the form map alone: rewriting undecoded bytes would replace the page with noise.
TEST(PageRedaction, NothingToWrite) {
  const std::string resources = "/MediaBox [0 0 600 800] /Resources << /Font << /F1 10 0 R >> >> ";
  auto doc = korvane_test::pages_doc(
      {resources, resources + "/Contents 30 0 R", resources + "/Contents [31 0 R 32 0 R]",
       resources + "/Contents 31 0 R"},
      {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {30, "/Filter /FlateDecode", true, "\xff\xff\xff\xff\xff\xff"},
       {31, "", true, "BT /F1 12 Tf 10 10 Td (Hello) Tj ET"},
       {32, "/Filter /LZWDecode", true, "\xff\xff\xff"}});
  ASSERT_TRUE(doc);
  for (int page : {0, 1, 2, 99, -1}) {
    korvane::KorRedactedForms forms;
    forms.add({7, {'x'}, {}});
    EXPECT_TRUE(korvane::KorvanE_RedactPage(*doc, page, {{0, 0, 600, 800}}, forms, nullptr).empty())
        << page;
    EXPECT_EQ(forms.copies.size(), 1u) << page;
  }
  korvane::KorRedactedForms forms;
  const auto content = korvane::KorvanE_RedactPage(*doc, 3, {{0, 0, 600, 800}}, forms, nullptr);
  EXPECT_EQ(std::string(content.begin(), content.end()),
            "BT\n /F1 12 Tf\n 10 10 Td\n[-2278] TJ\nET\n");
}

}  // namespace
