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

}  // namespace
