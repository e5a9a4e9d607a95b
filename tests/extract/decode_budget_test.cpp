// The decode budget of a call: each call spends its own, a call it cuts short fails naming it,
// and colour resources named again and again are decoded once per document.
#include "pdf/decode_budget.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "extract/extract_page.h"
#include "extract/text_extractor.h"
#include "support/font_fixtures.h"

namespace {

using KorExtract::DecodeBudget;
using KorExtract::DecodeBudgetScope;
using KorExtract::KorPdfDocument;
using korvane_test::FixtureObject;

const char kFont[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string page_text(std::shared_ptr<KorPdfDocument>& doc, int page) {
  return KorExtract::KorTextExtractor().get_text(extract_page(doc, page).page);
}

// One page whose content is a compressed stream decoding to about `bytes` bytes.
std::shared_ptr<KorPdfDocument> compressed_page(size_t bytes) {
  const std::string content = "BT /F1 12 Tf (end) Tj ET\n" + std::string(bytes, ' ');
  return korvane_test::pages_doc({"/Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R"},
                                 {{5, kFont}, {6, "", true, content, true}});
}

// Bytes spent by the calls made inside the scope.
template <typename Calls>
size_t spent_by(Calls calls) {
  DecodeBudget budget(size_t(1) << 30);
  const DecodeBudgetScope scope(&budget);
  calls();
  return budget.size() - budget.left();
}

TEST(DecodeBudget, EveryCallSpendsItsOwn) {
  auto doc = compressed_page(600000);
  // Calls after one another, and calls at once on other threads: each finds its whole budget,
  // whatever the others spent, and spends only what it decodes itself.
  std::vector<size_t> left(8, 0);
  std::vector<std::string> texts(8);
  auto call = [&](size_t i) {
    DecodeBudget budget(1000000);
    const DecodeBudgetScope scope(&budget);
    texts[i] = page_text(doc, 0);
    left[i] = budget.left();
  };
  for (size_t i = 0; i < 4; ++i) call(i);
  std::vector<std::thread> threads;
  for (size_t i = 4; i < 8; ++i) threads.emplace_back(call, i);
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(texts[i], "end") << i;
    EXPECT_EQ(left[i], left[0]) << i;
  }
  EXPECT_LT(left[0], 1000000u - 600000u);
}

TEST(DecodeBudget, CallCutShortFailsNamingTheBudget) {
  auto doc = compressed_page(600000);
  DecodeBudget budget(100000);
  const DecodeBudgetScope scope(&budget);
  try {
    (void)extract_page(doc, 0);
    ADD_FAILURE() << "the page's content does not fit the budget";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("decode budget"), std::string::npos) << e.what();
  }
  // The next call brings a budget of its own and gets the whole page.
  std::thread([&] { EXPECT_EQ(page_text(doc, 0), "end"); }).join();
}

// Pages with resources of their own, each drawing twelve forms whose resources name one large
// ICC profile and one sampled function again. Object numbers leave room for the pages.
std::shared_ptr<KorPdfDocument> colour_heavy(int pages) {
  const std::string spaces =
      "/ColorSpace << /CS0 [/ICCBased 520 0 R] /CS1 [/Separation /Spot /DeviceRGB 521 0 R] >>";
  std::vector<FixtureObject> objects = {
      {505, kFont},
      {520, "/N 3", true, std::string(200000, 'p'), true},
      {521, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4096] "
           "/BitsPerSample 8",
       true, std::string(3 * 4096, 'f'), true},
      {530, "", true, "/CS0 cs 1 0 0 sc BT /F1 12 Tf (form) Tj ET"}};
  std::string forms;
  for (int i = 0; i < 12; ++i) {
    objects.push_back({600 + i, "/Type /XObject /Subtype /Form /Resources << /Font << /F1 505 0 R >> " +
                                    spaces + " >>",
                       true, "/CS1 cs 0.5 sc BT /F1 12 Tf (f) Tj ET"});
    forms += "/X" + std::to_string(i) + " " + std::to_string(600 + i) + " 0 R ";
  }
  std::vector<std::string> page_entries;
  for (int p = 0; p < pages; ++p) {
    // Different resources on every page, so that no page reuses another's form map.
    page_entries.push_back("/Resources << /Font << /F1 505 0 R >> " + spaces + " /XObject << " +
                           forms + ">> /Page" + std::to_string(p) + " 1 >> /Contents 530 0 R");
  }
  return korvane_test::pages_doc(page_entries, objects);
}

TEST(DecodeBudget, ColourResourcesAreDecodedOncePerDocument) {
  auto one = colour_heavy(1);
  const size_t one_page = spent_by([&] { (void)extract_page(one, 0); });
  auto many = colour_heavy(16);
  const size_t sixteen_pages = spent_by([&] {
    for (int p = 0; p < 16; ++p) (void)extract_page(many, p);
  });
  EXPECT_GE(one_page, 200000u);
  EXPECT_LT(sixteen_pages, one_page + one_page / 2);
}

}  // namespace
