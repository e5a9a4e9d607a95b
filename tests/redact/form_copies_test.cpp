#include "redact/form_copies.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "redact/redaction_jobs.h"
#include "support/font_fixtures.h"

namespace {

// Over the line at y 700 (display 88..103), and over the one at y 300.
const std::array<float, 4> kUpper{0, 80, 600, 106};
const std::array<float, 4> kLower{0, 480, 600, 506};

std::string page_text(std::shared_ptr<KorExtract::KorPdfDocument>& doc, int page) {
  std::string out;
  const ExtractedPage p = extract_page(doc, page);
  for (const auto& block : p.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& c : line.chars) {
        if (c.unicode > 32 && c.unicode < 127) out += static_cast<char>(c.unicode);
      }
      out += ' ';
    }
  }
  return out;
}

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Pages 0 to 2 share the resources 40 naming form 20; page 0 draws the form at y 700 and at
// y 300, pages 1 and 2 at y 700. Page 3 has resources of its own naming form 21, which draws
// form 20 through its own resources.
std::shared_ptr<KorExtract::KorPdfDocument> shared_form_doc() {
  const std::string box = "/MediaBox [0 0 600 800] ";
  return korvane_test::pages_doc(
      {box + "/Resources 40 0 R /Contents 30 0 R", box + "/Resources 40 0 R /Contents 31 0 R",
       box + "/Resources 40 0 R /Contents 31 0 R",
       box + "/Resources << /Font << /F1 10 0 R >> /XObject << /Y 21 0 R >> >> /Contents 32 0 R"},
      {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {20, "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /Font << /F1 10 0 R "
            ">> >>", true, "BT /F1 12 Tf 100 700 Td (FORMSECRET) Tj ET"},
       {21, "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /XObject << /X 20 "
            "0 R >> /Font << /F1 10 0 R >> >>", true, "/X Do BT /F1 12 Tf 100 600 Td (OUTER) Tj ET",
        true},
       {30, "", true, "q /X Do Q q 1 0 0 1 0 -400 cm /X Do Q BT /F1 12 Tf 100 100 Td (PAGE) Tj ET"},
       {31, "", true, "/X Do"},
       {32, "", true, "/Y Do"},
       {40, "<< /Font << /F1 10 0 R >> /XObject << /X 20 0 R >> >>"}});
}

// A form's placements lose only what lies under a zone where they are drawn; pages outside the
// call and placements outside every zone keep the original, and only an original that nothing
// draws any more is written over (its old data blanked).
TEST(FormCopies, EachPlacementKeepsWhatNoZoneCovers) {
  const struct {
    const char* name;
    korvane::PageRectsMap zones;
    std::vector<size_t> secrets;  // FORMSECRET on pages 0 to 3 afterwards
    bool original_written_over;
  } cases[] = {
      {"one page of three", {{0, {kUpper}}}, {1, 1, 1, 1}, false},
      {"every page, one placement kept", {{0, {kUpper}}, {1, {kUpper}}, {2, {kUpper}}},
       {1, 0, 0, 1}, false},
      {"every placement of the original", {{0, {kUpper, kLower}}, {1, {kUpper}}, {2, {kUpper}},
                                           {3, {kUpper}}}, {0, 0, 0, 0}, true},
      {"through a form of another page", {{3, {kUpper}}}, {2, 1, 1, 0}, false},
  };
  for (const auto& c : cases) {
    auto doc = shared_form_doc();
    ASSERT_TRUE(doc);
    const size_t original_size = doc->size;
    const std::vector<uint8_t> out = korvane::redact_pages(doc, c.zones);
    ASSERT_FALSE(out.empty()) << c.name;
    const std::string update(out.begin() + static_cast<long>(original_size), out.end());
    const std::string whole(out.begin(), out.end());
    // The shared resources are never edited; the pages that draw a copy name it in place.
    EXPECT_EQ(update.find("\n40 0 obj"), std::string::npos) << c.name;
    EXPECT_EQ(update.find("\n20 0 obj") != std::string::npos, c.original_written_over) << c.name;
    EXPECT_EQ(whole.find("FORMSECRET") == std::string::npos, c.original_written_over) << c.name;
    auto after = KorExtract::KorPdfDocument::open_from_memory(out);
    ASSERT_TRUE(after) << c.name;
    for (int page = 0; page < 4; ++page) {
      const std::string text = page_text(after, page);
      EXPECT_EQ(count(text, "FORMSECRET"), c.secrets[static_cast<size_t>(page)])
          << c.name << " page " << page << ": " << text;
    }
    EXPECT_NE(page_text(after, 0).find("PAGE"), std::string::npos) << c.name;
    EXPECT_NE(page_text(after, 3).find("OUTER"), std::string::npos) << c.name;
  }
}

// Form 21, drawn only by page 3, is written over with resources of its own naming the copy of
// form 20, which the other pages still draw.
TEST(FormCopies, NestedCopyIsNamedByItsDrawer) {
  auto doc = shared_form_doc();
  ASSERT_TRUE(doc);
  const size_t original_size = doc->size;
  const std::vector<uint8_t> out = korvane::redact_pages(doc, {{3, {kUpper}}});
  const std::string update(out.begin() + static_cast<long>(original_size), out.end());
  const size_t outer = update.find("\n21 0 obj");
  ASSERT_NE(outer, std::string::npos);
  const std::string outer_dict = update.substr(outer, update.find("stream", outer) - outer);
  EXPECT_NE(outer_dict.find("/X 20 0 R"), std::string::npos) << outer_dict;
  EXPECT_NE(outer_dict.find("/KvRedacted0 41 0 R"), std::string::npos) << outer_dict;
  // The page names the copy of 21 (its original, which nothing else draws, written over).
  EXPECT_NE(update.find("/Y 21 0 R"), std::string::npos);
  EXPECT_NE(update.find("/KvRedacted1 21 0 R"), std::string::npos);
  EXPECT_EQ(outer_dict.find("/Filter"), std::string::npos);
}

// Form 20 draws FORMSECRET at y 700 and then itself 30 points lower, or form 21, which draws
// form 20 30 points lower: readers end the cycle there, so each placement shows the word once.
// The page draws form 20 at y 700 and, when twice, 400 points lower as well.
std::shared_ptr<KorExtract::KorPdfDocument> cycle_doc(bool pair, bool twice) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << "
                           "/Font << /F1 10 0 R >> /XObject << ";
  const std::string secret = "BT /F1 12 Tf 100 700 Td (FORMSECRET) Tj ET ";
  const std::string page = twice ? "/Fm Do q 1 0 0 1 0 -400 cm /Fm Do Q" : "/Fm Do";
  std::vector<korvane_test::FixtureObject> objects{
      {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {30, "", true, page + " BT /F1 12 Tf 100 100 Td (PAGE) Tj ET"}};
  if (pair) {
    objects.push_back({20, form + "/Next 21 0 R >> >>", true, secret + "/Next Do"});
    objects.push_back({21, form + "/Back 20 0 R >> >>", true, "q 1 0 0 1 0 -30 cm /Back Do Q"});
  } else {
    objects.push_back({20, form + "/Self 20 0 R >> >>", true,
                       secret + "q 1 0 0 1 0 -30 cm /Self Do Q"});
  }
  return korvane_test::pages_doc(
      {"/MediaBox [0 0 600 800] /Resources << /Font << /F1 10 0 R >> /XObject << /Fm 20 0 R >> "
       ">> /Contents 30 0 R"},
      objects);
}

// A copy of a form that draws itself draws neither the original nor itself again: the word
// removed at y 700 does not come back at y 670, under the same zone.
TEST(FormCopies, FormsDrawingThemselvesShowNothingRemovedAgain) {
  const std::array<float, 4> around_700{0, 60, 600, 200};  // user space y 600 to 740
  for (const bool pair : {false, true}) {
    for (const bool twice : {false, true}) {
      const std::string name = std::string(pair ? "pair" : "itself") + (twice ? ", twice" : "");
      auto doc = cycle_doc(pair, twice);
      ASSERT_TRUE(doc) << name;
      EXPECT_EQ(count(page_text(doc, 0), "FORMSECRET"), twice ? 2u : 1u) << name;
      const std::vector<uint8_t> out = korvane::redact_pages(doc, {{0, {around_700}}});
      auto after = KorExtract::KorPdfDocument::open_from_memory(out);
      ASSERT_TRUE(after) << name;
      const std::string text = page_text(after, 0);
      EXPECT_EQ(count(text, "FORMSECRET"), twice ? 1u : 0u) << name << ": " << text;
      EXPECT_NE(text.find("PAGE"), std::string::npos) << name;
      const std::string whole(out.begin(), out.end());
      EXPECT_EQ(whole.find("FORMSECRET") != std::string::npos, twice) << name;
      // Nothing under the zone: no copy is written.
      const std::array<float, 4> empty_band{0, 400, 600, 450};
      const std::vector<uint8_t> untouched = korvane::redact_pages(doc, {{0, {empty_band}}});
      const std::string update(untouched.begin() + static_cast<long>(doc->size), untouched.end());
      EXPECT_EQ(update.find("KvRedacted"), std::string::npos) << name;
    }
  }
}

// A name the copies would take that the resources already use is an error, not a clash.
TEST(FormCopies, TakenNameIsAnError) {
  auto doc = korvane_test::pages_doc(
      {"/MediaBox [0 0 600 800] /Resources << /Font << /F1 10 0 R >> /XObject << /X 20 0 R "
       "/KvRedacted0 20 0 R >> >> /Contents 30 0 R"},
      {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {20, "/Type /XObject /Subtype /Form /BBox [0 0 600 800]", true,
        "BT /F1 12 Tf 100 700 Td (FORMSECRET) Tj ET"},
       {30, "", true, "/X Do"}});
  ASSERT_TRUE(doc);
  EXPECT_THROW(korvane::redact_pages(doc, {{0, {kUpper}}}), std::runtime_error);
}

}  // namespace
