#include "redact/page_redaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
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

// Infinite and huge sides reach past every glyph of the page (an infinity through the inverse
// matrix would give NaN, a zone that meets nothing); NaN is refused.
TEST(PageRedaction, ZonesBeyondThePage) {
  const float inf = std::numeric_limits<float>::infinity();
  const float upright[6] = {1, 0, 0, -1, 0, 800};
  const float quarter[6] = {0, 1, 1, 0, 0, 0};
  const KorExtract::Rect media{0, 0, 600, 800};
  for (const float* matrix : {upright, quarter, static_cast<const float*>(nullptr)}) {
    for (const KorRedactZone_TopDown zone :
         {KorRedactZone_TopDown{-inf, -inf, inf, inf},
          KorRedactZone_TopDown{-3e38f, -3e38f, 3e38f, 3e38f}}) {
      const auto zones = korvane::zones_in_user_space({zone}, matrix, media);
      ASSERT_EQ(zones.size(), 1u);
      for (const float v : as_list(zones[0])) EXPECT_TRUE(std::isfinite(v));
      EXPECT_LT(zones[0].x0, -1e9f);
      EXPECT_LT(zones[0].y0, -1e9f);
      EXPECT_GT(zones[0].x1, 1e9f);
      EXPECT_GT(zones[0].y1, 1e9f);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(korvane::zones_in_user_space({{0, 0, nan, 10}}, matrix, media),
                 std::invalid_argument);
  }
}

const std::string kResources =
    "/MediaBox [0 0 600 800] /Resources << /Font << /F1 10 0 R >> >> ";
const korvane_test::FixtureObject kHelvetica{
    10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};

// A page without content gives nothing to write and leaves the form map alone.
TEST(PageRedaction, NothingToWrite) {
  auto doc = korvane_test::pages_doc(
      {kResources, kResources + "/Contents 30 0 R", kResources + "/Contents 31 0 R",
       kResources + "/Contents [30 0 R 30 0 R]"},
      {kHelvetica, {30, "", true, ""}, {31, "", true, "BT /F1 12 Tf 10 10 Td (Hello) Tj ET"}});
  ASSERT_TRUE(doc);
  for (int page : {0, 1, 3, 99, -1}) {
    korvane::KorRedactedForms forms;
    forms.add({7, {'x'}, {}});
    EXPECT_TRUE(korvane::KorvanE_RedactPage(*doc, page, {{0, 0, 600, 800}}, forms, nullptr).empty())
        << page;
    EXPECT_EQ(forms.copies.size(), 1u) << page;
  }
  korvane::KorRedactedForms forms;
  const auto content = korvane::KorvanE_RedactPage(*doc, 2, {{0, 0, 600, 800}}, forms, nullptr);
  EXPECT_EQ(std::string(content.begin(), content.end()),
            "BT\n /F1 12 Tf\n 10 10 Td\n[-2278] TJ\nET\n");
}

// Glyphs are measured as extraction places them: with the font a graphics state sets, and a
// Type3 font whose /FontBBox has no height by the boxes its glyphs declare. Each zone covers
// only where the last glyph is painted.
TEST(PageRedaction, GlyphsMeasuredAsExtractionPlacesThem) {
  struct Case {
    const char* what;
    std::string page;
    std::vector<korvane_test::FixtureObject> objects;
    KorRedactZone_TopDown zone;
    std::string kept;  // the glyph codes left in the content, as hex
  };
  const std::string media = "/MediaBox [0 0 600 800] /Contents 30 0 R ";
  const std::string type3 =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 -1] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 12 0 R >> /Encoding << /Differences [ 97 /a ] >> /FirstChar 97 "
      "/LastChar 97 /Widths [ 600 ] >>";
  std::vector<Case> cases = {
      // Helvetica's i is 0.222 em and W 0.944 em: the Ws start at 36.64.
      {"a font set by gs", media + "/Resources << /ExtGState << /GS1 << /Font [10 0 R 12] >> >> >>",
       {kHelvetica, {30, "", true, "BT /GS1 gs 10 10 Td (iiiiW) Tj ET"}},
       {21, 780, 30, 800}, "69696969"},
      // The glyph paints 2.5 em above the baseline: y 100 to 110 at size 4.
      {"a Type3 glyph above its font's box", media + "/Resources << /Font << /T3 11 0 R >> >>",
       {{11, type3}, {12, "", true, "600 0 0 0 600 2500 d1 0 0 600 2500 re f"},
        {30, "", true, "BT /T3 4 Tf 100 100 Td (aa) Tj ET"}},
       {102.5f, 690, 104.5f, 695}, "61"},
  };
  // Type3 boxes where the glyphs are drawn: 42 units up under an identity matrix at 0.24 (the
  // zone covers the top of the second and later glyphs, x 59.6 on), and left of the pen under
  // a quarter turn (the zone covers the first glyph's middle, the second is 40 further right).
  auto type3_font = [](const std::string& matrix, const std::string& bbox) {
    return "<< /Type /Font /Subtype /Type3 /FontMatrix " + matrix + " /FontBBox " + bbox +
           " /CharProcs << /a 12 0 R >> /Encoding << /Differences [ 97 /a ] >> /FirstChar 97 "
           "/LastChar 97 /Widths [ 40 ] >>";
  };
  cases.push_back({"a Type3 font drawn small under an identity matrix",
                   media + "/Resources << /Font << /T3 11 0 R >> >>",
                   {{11, type3_font("[1 0 0 1 0 0]", "[0 -8 40 42]")},
                    {12, "", true, "40 0 0 -8 40 42 d1 0 -8 40 50 re f"},
                    {30, "", true, "BT /T3 0.24 Tf 50 50 Td (aaaa) Tj ET"}},
                   {62, 741, 90, 745}, "61"});
  cases.push_back({"a Type3 font turned a quarter", media + "/Resources << /Font << /T3 11 0 R >> >>",
                   {{11, type3_font("[0 0.001 -0.001 0 0 0]", "[0 0 1000 1000]")},
                    {12, "", true, "40 0 0 0 1000 1000 d1 0 0 1000 1000 re f"},
                    {30, "", true, "BT /T3 20 Tf 100 100 Td [(a) -2000 (a)] TJ ET"}},
                   {85, 685, 95, 695}, "61"});
  for (const Case& c : cases) {
    auto doc = korvane_test::pages_doc({c.page}, c.objects);
    ASSERT_TRUE(doc) << c.what;
    korvane::KorRedactedForms forms;
    const auto bytes = korvane::KorvanE_RedactPage(*doc, 0, {c.zone}, forms, nullptr);
    const std::string content(bytes.begin(), bytes.end());
    const size_t open = content.find('<');
    const size_t close = content.find('>', open);
    ASSERT_NE(close, std::string::npos) << c.what << ": " << content;
    EXPECT_EQ(content.substr(open + 1, close - open - 1), c.kept) << c.what << ": " << content;
  }
}

// The page content is read as extraction reads it: a stream whose filters decode nothing (a
// stream marked /FlateDecode that holds plain operators among them) shows no text, and fails
// the page, since a rewrite of it would replace the page with noise and leaving the page out
// would keep whatever another reader finds in it.
TEST(PageRedaction, ContentAsExtractionReadsIt) {
  const std::string hello = "BT /F1 12 Tf 10 10 Td (Hello) Tj ET";
  auto doc = korvane_test::pages_doc(
      {kResources + "/Contents 30 0 R", kResources + "/Contents [31 0 R 32 0 R]",
       kResources + "/Contents [31 0 R 33 0 R]", kResources + "/Contents 34 0 R"},
      {kHelvetica,
       {30, "/Filter /FlateDecode", true, "\xff\xff\xff\xff\xff\xff"},
       {31, "", true, hello},
       {32, "/Filter /LZWDecode", true, "\xff\xff\xff"},
       {33, "/Filter /FooDecode", true, "BT ET"},
       {34, "/Filter /FlateDecode", true, hello}});
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->get_page_content(3).empty());
  for (int page : {0, 1, 2, 3}) {
    korvane::KorRedactedForms forms;
    forms.add({7, {'x'}, {}});
    EXPECT_THROW(korvane::KorvanE_RedactPage(*doc, page, {{0, 0, 600, 800}}, forms, nullptr),
                 std::runtime_error)
        << page;
    EXPECT_EQ(forms.copies.size(), 1u) << page;
  }
}

// Property lists named by marked content are read from the resources of the content they
// appear in: the page's (inherited from the page tree here) and a form's own. A sequence that
// loses glyphs gets an inline copy without its replacement text; the resources stay.
TEST(PageRedaction, NamedPropertyListsOfPageAndForms) {
  auto doc = korvane_test::pages_doc(
      {"/MediaBox [0 0 600 800] /Contents 30 0 R"},
      {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {20, "<< /ActualText (SECRET) /MCID 0 >>"},
       {30, "", true,
        "/Span /P1 BDC BT /F1 12 Tf 10 700 Td (Hi) Tj ET EMC "
        "/Span /P2 BDC BT /F1 12 Tf 10 600 Td (Yo) Tj ET EMC /Fm Do /Fn Do"},
       {40, "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /Font << /F1 10 0 R "
            ">> /Properties << /P1 41 0 R >> >>", true,
        "/Span /P1 BDC BT /F1 12 Tf 10 500 Td (In) Tj ET EMC"},
       {41, "<< /Alt (FORMALT) /Lang (de) >>"},
       // Without resources of its own: it runs with the page's.
       {42, "/Type /XObject /Subtype /Form /BBox [0 0 600 800]", true,
        "/Span /P2 BDC BT /F1 12 Tf 10 400 Td (In) Tj ET EMC"}},
      "/Resources << /Font << /F1 10 0 R >> /XObject << /Fm 40 0 R /Fn 42 0 R >> "
      "/Properties << /P1 20 0 R /P2 << /E (EXPANDED) /Lang (en) >> >> >>");
  ASSERT_TRUE(doc);
  korvane::KorRedactedForms copies;
  const auto bytes = korvane::KorvanE_RedactPage(*doc, 0, {{0, 0, 600, 800}}, copies, nullptr);
  std::map<int, std::vector<uint8_t>> forms;  // each form is drawn once: one copy of it
  for (const auto& copy : copies.copies) forms[copy.original] = copy.content;
  ASSERT_EQ(forms.size(), copies.copies.size());
  const std::string content(bytes.begin(), bytes.end());
  EXPECT_NE(content.find(" /Span <<  /MCID 0 >> BDC\n"), std::string::npos) << content;
  EXPECT_NE(content.find(" /Span <<  /Lang (en) >> BDC\n"), std::string::npos) << content;
  ASSERT_EQ(forms.count(40), 1u);
  const std::string form(forms[40].begin(), forms[40].end());
  EXPECT_EQ(form.rfind(" /Span <<  /Lang (de) >> BDC\n", 0), 0u) << form;
  ASSERT_EQ(forms.count(42), 1u);
  const std::string bare(forms[42].begin(), forms[42].end());
  EXPECT_EQ(bare.rfind(" /Span <<  /Lang (en) >> BDC\n", 0), 0u) << bare;
  EXPECT_EQ(forms.size(), 2u);  // nothing else is written, the property lists least of all
}

}  // namespace
