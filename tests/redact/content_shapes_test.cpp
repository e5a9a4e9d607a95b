// Content of odd shapes read by extraction and redaction alike: NUL as white space, inline
// images by filter and length, streams split in a /Contents array. Each shape shows the same
// words to extraction before, and after a redaction of the band around the secret word the
// saved file shows every word outside it and none inside.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "extract/text_extractor.h"
#include "redact/redaction_jobs.h"
#include "support/font_fixtures.h"

namespace {

using korvane_test::FixtureObject;

// Page dictionary fragment: the font name F1 points at object 10, which is kHelvetica.
const std::string kResources =
    "/MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >> ";
const FixtureObject kHelvetica{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};

// y is in PDF user space, counted up from the bottom of the 792-high page. For example,
// text("KEEPTOP", 700) places the word near the top.
std::string text(const std::string& word, int y) {
  return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + word + ") Tj ET";
}

const std::string kTop = text("KEEPTOP", 700);
const std::string kLow = text("KEEPLOW", 200);
// Describes a 1x1, 8-bit gray inline image, so its data is exactly one byte.
const std::string kGray = "/W 1 /H 1 /BPC 8 /CS /G";

// A NUL cannot sit inside the C string literals used below, so '@' marks each NUL and is swapped
// in here.
std::string nul(std::string s) {
  for (char& c : s) {
    if (c == '@') c = '\0';
  }
  return s;
}

std::string page_text(std::shared_ptr<KorExtract::KorPdfDocument> doc) {
  const ExtractedPage page = extract_page(doc, 0);
  return KorExtract::KorTextExtractor().get_text(page.page);
}

// Each stream becomes its own content stream object, listed in order in the page's /Contents
// array.
struct Shape {
  const char* name;
  std::vector<std::string> streams;
};

// Each shape puts SECRET at y 400 between KEEPTOP at 700 and KEEPLOW at 200. The image shapes put
// SECRET after the image, so a misjudged image end would swallow it.
std::vector<Shape> shapes() {
  const std::string secret = text("SECRET", 400);
  auto around = [&](const std::string& middle) { return kTop + " " + middle + " " + kLow; };
  auto image = [&](const std::string& bi) { return around("q " + bi + " Q " + secret); };
  // In "comment runs on", the tests expect the first stream's trailing comment to continue into
  // the next stream up to its newline. That newline hides HIDDEN, while the other split cases join
  // one array or image across the two streams.
  return {
      {"NUL before Tj", {around(nul("BT /F1 12 Tf 72 400 Td (SECRET)@Tj ET"))}},
      {"NUL before ET", {around(nul("BT /F1 12 Tf 72 400 Td (SECRET) Tj@ET"))}},
      {"NUL in Tf", {around(nul("BT /F1@12 Tf 72 400 Td (SECRET) Tj ET"))}},
      {"NUL in Td", {around(nul("BT /F1 12 Tf 72@400@Td (SECRET) Tj ET"))}},
      {"NUL before TJ", {around(nul("BT /F1 12 Tf 72 400 Td [(SEC) -10 (RET)]@TJ ET"))}},
      {"image, EI after the data", {image("BI " + kGray + " ID AEI")}},
      {"image, NUL after EI", {image(nul("BI " + kGray + " ID A EI@"))}},
      {"image, EI and a string in the data", {image("BI /W 8 /H 1 /BPC 8 /CS /G ID  EI(x)Tj EI")}},
      {"image, ASCIIHex", {image("BI " + kGray + " /F /AHx ID 41>EI")}},
      {"image, ASCII85", {image("BI " + kGray + " /F /A85 ID 5l~>EI")}},
      {"image, RunLength", {image("BI /W 2 /H 1 /BPC 8 /CS /G /F /RL ID \x01" "EI\x80" "EI")}},
      {"image, BT right after EI", {around("BI " + kGray + " ID A EI " + secret)}},
      {"split, comment runs on", {kTop + " % note", text("HIDDEN", 600) + "\n" + secret + " " + kLow}},
      {"split, array cut", {kTop + " BT /F1 12 Tf 72 400 Td [(SEC)", "(RET)] TJ ET " + kLow}},
      {"split, image cut", {kTop + " q BI " + kGray + " ID A", " EI Q " + secret + " " + kLow}},
  };
}

// Stream objects are numbered from 30 upward after the font at 10. Two streams, for example, give
// /Contents [30 0 R 31 0 R ].
std::shared_ptr<KorExtract::KorPdfDocument> shape_doc(const Shape& shape) {
  std::vector<FixtureObject> objects{kHelvetica};
  std::string refs;
  for (size_t k = 0; k < shape.streams.size(); ++k) {
    const int num = 30 + static_cast<int>(k);
    objects.push_back({num, "", true, shape.streams[k]});
    refs += std::to_string(num) + " 0 R ";
  }
  return korvane_test::pages_doc({kResources + "/Contents [" + refs + "]"}, objects);
}

// Readers must see all three visible words before any redaction, and must never see HIDDEN, which
// lies inside the comment.
TEST(ContentShapes, ExtractionReadsEveryWordReadersShow) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string before = page_text(shape_doc(shape));
    for (const char* word : {"KEEPTOP", "SECRET", "KEEPLOW"}) {
      EXPECT_NE(before.find(word), std::string::npos) << word << " in " << before;
    }
    EXPECT_EQ(before.find("HIDDEN"), std::string::npos) << before;
  }
}

TEST(ContentShapes, RedactionRemovesInsideAndKeepsOutside) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    auto doc = shape_doc(shape);
    // Display coordinates: the band from 292 to 492 from the top holds y 400.
    const std::vector<uint8_t> out = korvane::redact_page(*doc, 0, {{0, 292, 612, 492}});
    // The saved bytes are opened as a new document, so the checks read the file as it was written.
    const std::string after = page_text(KorExtract::KorPdfDocument::open_from_memory(out));
    EXPECT_EQ(after.find("SECRET"), std::string::npos) << after;
    EXPECT_EQ(after.find("HIDDEN"), std::string::npos) << after;
    EXPECT_NE(after.find("KEEPTOP"), std::string::npos) << after;
    EXPECT_NE(after.find("KEEPLOW"), std::string::npos) << after;
    // A rectangle that removes nothing keeps every word where readers read it.
    const std::vector<uint8_t> kept = korvane::redact_page(*doc, 0, {{1, 1, 2, 2}});
    const std::string all = page_text(KorExtract::KorPdfDocument::open_from_memory(kept));
    for (const char* word : {"KEEPTOP", "SECRET", "KEEPLOW"}) {
      EXPECT_NE(all.find(word), std::string::npos) << word << " in " << all;
    }
  }
}

}  // namespace
