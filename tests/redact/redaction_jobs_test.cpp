#include "redact/redaction_jobs.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "support/font_fixtures.h"

namespace {

const std::string kPage =
    "/MediaBox [0 0 600 800] /Resources << /Font << /F1 200 0 R >> >> /Contents ";
// Numbered above the page objects (3, 4, ...) of every fixture here.
const korvane_test::FixtureObject kFont{200,
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
// Over the line at y 700 of an uncropped page (display y 100).
const std::vector<std::array<float, 4>> kOverLine = {{0, 80, 600, 106}};

std::string page_text(const std::vector<uint8_t>& bytes, int page) {
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  if (!doc) return "<not opened>";
  std::string out;
  for (const auto& block : extract_page(doc, page).page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& c : line.chars) {
        if (c.unicode > 32 && c.unicode < 127) out += static_cast<char>(c.unicode);
      }
    }
  }
  return out;
}

// The rectangles are read in the display space of the page outputs, here that of a page cropped
// to its lower half (display y 100 is user y 300); one page on the calling thread and the same
// page among the workers write the same update.
TEST(RedactionJobs, RectanglesInThePagesDisplaySpace) {
  auto doc = korvane_test::pages_doc(
      {"/CropBox [0 0 600 400] " + kPage + "201 0 R"},
      {kFont, {201, "", true, "BT /F1 12 Tf 100 300 Td (SECRET) Tj ET"}});
  ASSERT_TRUE(doc);
  const std::vector<uint8_t> one = korvane::redact_page(*doc, 0, kOverLine);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(page_text(one, 0), "");
  EXPECT_EQ(korvane::redact_pages(doc, {{0, kOverLine}}), one);
  // Over the line only if measured from the media box's top.
  EXPECT_EQ(page_text(korvane::redact_pages(doc, {{0, {{0, 480, 600, 506}}}}), 0), "SECRET");
}

// Every page that fails is named in one error in page order, the first twenty in full, and
// nothing is written.
TEST(RedactionJobs, FailedPagesNamedInOneError) {
  std::vector<std::string> pages;
  std::vector<korvane_test::FixtureObject> objects = {
      kFont,
      {201, "", true, "BT /F1 12 Tf 100 700 Td (SECRET) Tj ET"},
      {202, "/Filter /FooDecode", true, "BT ET"}};
  korvane::PageRectsMap rects;
  for (int i = 0; i < 23; ++i) {
    pages.push_back(kPage + (i == 0 || i == 22 ? "201 0 R" : "202 0 R"));
    rects[i] = kOverLine;
  }
  auto doc = korvane_test::pages_doc(pages, objects);
  ASSERT_TRUE(doc);
  std::string expected = "cannot redact page 1: its content does not decode";
  for (int i = 2; i <= 20; ++i) {
    expected += "; page " + std::to_string(i) + ": its content does not decode";
  }
  expected += "; and 1 more pages";
  try {
    korvane::redact_pages(doc, rects);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
  // One page alone: its own message.
  try {
    korvane::redact_page(*doc, 3, kOverLine);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot redact page 3: its content does not decode");
  }
  EXPECT_FALSE(korvane::redact_pages(doc, {{0, kOverLine}, {22, kOverLine}}).empty());
}

// Text in a form nine levels below the page is under the rectangle like any other: the forms
// are rewritten as deep as extraction reads them.
TEST(RedactionJobs, DeeplyNestedFormsLoseTheirText) {
  std::vector<korvane_test::FixtureObject> objects = {kFont};
  constexpr int kLevels = 9;
  for (int level = 1; level <= kLevels; ++level) {
    const bool last = level == kLevels;
    const std::string next =
        last ? "" : "/XObject << /L " + std::to_string(301 + level) + " 0 R >> ";
    const std::string draws = last ? " BT /F1 12 Tf 100 700 Td (SECRET) Tj ET" : " /L Do";
    objects.push_back({300 + level,
                       "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /Font "
                       "<< /F1 200 0 R >> " + next + ">>",
                       true, "q" + draws + " Q"});
  }
  objects.push_back({201, "", true, "/L Do"});
  auto doc = korvane_test::pages_doc(
      {"/MediaBox [0 0 600 800] /Resources << /XObject << /L 301 0 R >> >> /Contents 201 0 R"},
      objects);
  ASSERT_TRUE(doc);
  ASSERT_EQ(page_text(std::vector<uint8_t>(doc->data, doc->data + doc->size), 0), "SECRET");
  EXPECT_EQ(page_text(korvane::redact_pages(doc, {{0, kOverLine}}), 0), "");
}

// Each entry of a /Contents array draws its stream, one named twice included: the second
// drawing stays, and the cm it repeats still moves what follows.
TEST(RedactionJobs, StreamNamedTwiceInContentsDrawsTwice) {
  auto doc = korvane_test::pages_doc(
      {kPage + "[201 0 R 201 0 R 202 0 R]"},
      {kFont,
       {201, "", true, "1 0 0 1 0 -100 cm BT /F1 12 Tf 100 750 Td (KEEP) Tj ET"},
       {202, "", true, "BT /F1 12 Tf 100 800 Td (SECRET) Tj ET"}});
  ASSERT_TRUE(doc);
  // KEEP at y 650 and 550, SECRET at 600 (display y 200), under the rectangle.
  const std::vector<uint8_t> out = korvane::redact_pages(doc, {{0, {{0, 180, 600, 206}}}});
  EXPECT_EQ(page_text(out, 0), "KEEPKEEP");
}

// A page whose content is a Flate stream of nothing has nothing to remove; it neither fails
// nor keeps the call's other pages from being redacted.
TEST(RedactionJobs, EmptyFlateContentIsRedactedWithNothingToRemove) {
  auto doc = korvane_test::pages_doc(
      {kPage + "201 0 R", kPage + "202 0 R", kPage + "[202 0 R 201 0 R]"},
      {kFont,
       {201, "", true, "BT /F1 12 Tf 100 700 Td (SECRET) Tj ET"},
       {202, "", true, "", true}});
  ASSERT_TRUE(doc);
  const std::vector<uint8_t> out =
      korvane::redact_pages(doc, {{0, kOverLine}, {1, kOverLine}, {2, kOverLine}});
  for (int page : {0, 1, 2}) EXPECT_EQ(page_text(out, page), "") << page;
  EXPECT_FALSE(korvane::redact_page(*doc, 1, kOverLine).empty());
}

// A call that saves nothing says why, through RedactionNotSaved; pages outside the document
// beside one inside it are left out.
TEST(RedactionJobs, NothingSavedSaysWhy) {
  const std::string content = "BT /F1 12 Tf 100 700 Td (SECRET) Tj ET";
  auto doc = korvane_test::pages_doc({kPage + "201 0 R", kPage + "201 0 R"},
                                     {kFont, {201, "", true, content}});
  ASSERT_TRUE(doc);
  // The same document with a trailer but no cross-reference section: opened by scanning for
  // objects, it is still redacted.
  std::string unchained(reinterpret_cast<const char*>(doc->data), doc->size);
  unchained.erase(unchained.find("xref\n"));
  unchained += "trailer\n<< /Size 202 /Root 1 0 R >>\n%%EOF\n";
  auto repaired = KorExtract::KorPdfDocument::open_from_memory(
      std::vector<uint8_t>(unchained.begin(), unchained.end()));
  ASSERT_TRUE(repaired);
  ASSERT_EQ(repaired->count_pages(), 2u);

  const struct {
    const char* name;
    std::shared_ptr<KorExtract::KorPdfDocument> doc;
    korvane::PageRectsMap pages;
    std::string reason;
  } cases[] = {
      {"one page outside", doc, {{-1, kOverLine}}, "no page -1 in the document, which has 2 pages"},
      {"pages outside", doc, {{-3, kOverLine}, {2, {}}, {7, kOverLine}},
       "no pages -3, 2, 7 in the document, which has 2 pages"},
      {"no pages", doc, {}, "no page to redact"},
  };
  for (const auto& c : cases) {
    try {
      korvane::redact_pages(c.doc, c.pages);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const korvane::RedactionNotSaved& e) {
      EXPECT_EQ(std::string(e.what()), c.reason) << c.name;
    }
  }
  EXPECT_THROW(korvane::redact_page(*doc, 5, kOverLine), korvane::RedactionNotSaved);
  EXPECT_EQ(page_text(korvane::redact_pages(doc, {{-1, kOverLine}, {1, kOverLine}}), 0),
            "SECRET");
  // No section to chain to: the update lists every object itself.
  const std::vector<uint8_t> whole = korvane::redact_pages(repaired, {{0, kOverLine}});
  EXPECT_EQ(page_text(whole, 0), "");
  EXPECT_EQ(page_text(whole, 1), "SECRET");
}

}  // namespace
