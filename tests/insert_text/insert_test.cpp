#include "insert_text/insert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/extract_limits.h"
#include "pdf/content_stream_end.h"
#include "fonts/font_vertical_metrics.h"
#include "insert_text/embedded_font.h"
#include "insert_text/font_discovery.h"
#include "insert_text/page_worker.h"
#include "insert_text/text_shaping.h"
#include "support/dejavu_fonts.h"
#include "support/pdf_builder.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::string_literals;
using korvane_test::PdfBuilder;

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A classic file: catalog 1, page tree 2, pages 3.. with the given dictionaries' extra
// entries, then further objects.
std::shared_ptr<KorExtract::KorPdfDocument> open_pages(const std::vector<std::string>& pages,
                                                       const std::map<int, std::string>& extra = {},
                                                       const std::string& trailer_extra = "") {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  b.add_object(
      2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    b.add_object(static_cast<int>(3 + i),
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pages[i] + " >>");
  }
  for (const auto& [num, body] : extra) b.add_object(num, body);
  b.set_root(1);
  b.write_xref_table();
  std::string bytes = korvane_test::to_string(b.bytes());
  if (!trailer_extra.empty()) {
    const size_t at = bytes.rfind("/Root");
    bytes.insert(at, trailer_extra + " ");
  }
  return KorExtract::KorPdfDocument::open_from_memory(korvane_test::to_bytes(bytes));
}

Korvane::KorInsertTextTask box(const std::string& text, bool bold = false, bool italic = false) {
  Korvane::KorInsertTextTask t;
  t.text = text;
  t.rect[0] = 72;
  t.rect[1] = 72;
  t.rect[2] = 300;
  t.rect[3] = 100;
  t.bold = bold;
  t.italic = italic;
  return t;
}

TEST(InsertDriver, SubsetTags) {
  EXPECT_EQ(Korvane::subset_tag(0), "AHOVCJ");
  EXPECT_EQ(Korvane::subset_tag(1), "BIPWDK");
  EXPECT_EQ(Korvane::subset_tag(2), "CJQXEL");
  EXPECT_EQ(Korvane::subset_tag(5), "FMTAHO");
}

TEST(InsertDriver, ContentsEntriesAreWrapped) {
  struct Case {
    std::string page, expected;
  };
  // q is 20, Q 21, the new stream 22; object 7 is an array of two streams.
  const std::vector<Case> cases = {
      {"<< /Contents 12 0 R >>", "<< /Contents [ 20 0 R 12 0 R 21 0 R 22 0 R ] >>"},
      {"<< /Contents [4 0 R 5 0 R] >>", "<< /Contents [ 20 0 R 4 0 R 5 0 R 21 0 R 22 0 R ] >>"},
      {"<< /Contents[4 0 R]/Type/Page >>", "<< /Contents [ 20 0 R 4 0 R 21 0 R 22 0 R ]/Type/Page >>"},
      {"<< /Type /Page >>", "<< /Type /Page  /Contents 22 0 R >>"},
      // A referenced array object is copied into the page's array and stays as it is.
      {"<< /Contents 7 0 R >>", "<< /Contents [ 20 0 R 4 0 R 5 0 R 21 0 R 22 0 R ] >>"},
      // A reference split over lines, and the /Contents string of an inline annotation before
      // the page's own entry.
      {"<< /Contents\n12\n0\nR /Type /Page >>",
       "<< /Contents\n[ 20 0 R 12 0 R 21 0 R 22 0 R ] /Type /Page >>"},
      {"<< /Annots [<< /Subtype /Text /Contents (see 1 R) >>] /Contents 12 0 R >>",
       "<< /Annots [<< /Subtype /Text /Contents (see 1 R) >>] /Contents [ 20 0 R 12 0 R 21 0 R "
       "22 0 R ] >>"},
      // A value that names no content: the new stream alone.
      {"<< /Contents /None >>", "<< /Contents 22 0 R >>"},
      {"<< /Contents null /Rotate 0 >>", "<< /Contents 22 0 R /Rotate 0 >>"},
      // Elements that are not references name no content and are left out: beside the new
      // streams they made other readers drop the whole array.
      {"<< /Contents [4 0 R /Foo 5 0 R] >>", "<< /Contents [ 20 0 R 4 0 R 5 0 R 21 0 R 22 0 R ] >>"},
      {"<< /Contents [5 0 R (x) [1] << /A 1 >> 7 -2 0 R] >>",
       "<< /Contents [ 20 0 R 5 0 R 21 0 R 22 0 R ] >>"},
      {"<< /Contents [/Foo] >>", "<< /Contents 22 0 R >>"},
      {"<< /Contents 8 0 R >>", "<< /Contents [ 20 0 R 4 0 R 21 0 R 22 0 R ] >>"},
      // Read as every reader reads the page: a comment holding "]" does not end the array,
      // and a stray byte in it is passed over.
      {"<< /Contents [4 0 R % ]\n null 5 0 R] >>",
       "<< /Contents [ 20 0 R 4 0 R 5 0 R 21 0 R 22 0 R ] >>"},
      {"<< /Contents % 9 0 R\n 12 0 R >>",
       "<< /Contents % 9 0 R\n [ 20 0 R 12 0 R 21 0 R 22 0 R ] >>"},
      {"<< /Contents [4 0 R ) ] >>", "<< /Contents [ 20 0 R 4 0 R 21 0 R 22 0 R ] >>"},
  };
  auto doc = open_pages({"/Contents 7 0 R"}, {{7, "[4 0 R 5 0 R]"}, {8, "[/Foo 4 0 R]"}});
  ASSERT_NE(doc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Korvane::wrap_page_contents(*doc, c.page, 20, 21, 22), c.expected);
  }
  // What cannot be read is an error, not a page left without its text.
  for (const std::string page :
       {"<< /Contents [4 0 R >>", "no dictionary at all", ""}) {
    SCOPED_TRACE(page);
    EXPECT_THROW(Korvane::wrap_page_contents(*doc, page, 20, 21, 22), std::runtime_error);
  }
}

// Top-down space is that of page_rect: its origin is the top-left corner of the visible box
// (the crop box cut to the media box) as the page is shown.
TEST(InsertDriver, TopDownToUserSpace) {
  struct Case {
    const char* name;
    KorExtract::Rect media, crop;
    int rotate;
    float x, y;    // top-down point
    float ux, uy;  // expected user-space point
  };
  const KorExtract::Rect letter{0, 0, 612, 792};
  const std::vector<Case> cases = {
      {"plain", letter, letter, 0, 72, 81.6f, 72, 710.4f},
      {"crop offset", letter, {10, 20, 110, 220}, 0, 0, 0, 10, 220},
      {"315..359 count as 0", letter, {10, 20, 110, 220}, 350, 0, 0, 10, 220},
      {"quarter turn: displayed top-left is user bottom-left", letter, letter, 90, 10, 20, 20, 10},
      {"-270 is 90", letter, letter, -270, 10, 20, 20, 10},
      {"half turn", letter, letter, 180, 10, 20, 602, 20},
      {"three quarters", letter, letter, 270, 10, 20, 592, 782},
      {"crop larger than media", letter, {-100, -100, 712, 892}, 0, 10, 20, 10, 772},
      {"crop reaching past one side", letter, {100, -50, 700, 500}, 0, 10, 20, 110, 480},
      {"crop beyond media, turned", letter, {-100, -100, 712, 892}, 90, 10, 20, 20, 10},
      {"media offset", {50, 60, 650, 860}, {0, 0, 1000, 1000}, 0, 0, 0, 50, 860},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorExtract::PageGeometry g;
    g.media_box = c.media;
    g.crop_box = c.crop;
    g.rotate = c.rotate;
    const auto m = Korvane::top_down_to_user_matrix(g);
    EXPECT_NEAR(m[0] * c.x + m[2] * c.y + m[4], c.ux, 1e-3);
    EXPECT_NEAR(m[1] * c.x + m[3] * c.y + m[5], c.uy, 1e-3);
  }
}

// Fonts from a scratch directory: DejaVu Sans regular, and DejaVu Sans again under file names
// that put it into the bold and the italic tables with one and the same PostScript name.
class InsertWithFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!korvane_test::dejavu_available()) return;
    korvane_test::copy_dejavu(dir_.path(), {"DejaVuSans.ttf"});
    std::filesystem::copy_file(korvane_test::dejavu_file("DejaVuSans.ttf"),
                               dir_.file("SansBold.ttf"));
    std::filesystem::copy_file(korvane_test::dejavu_file("DejaVuSans.ttf"),
                               dir_.file("SansItalic.ttf"));
  }
  std::vector<uint8_t> insert(KorExtract::KorPdfDocument& doc, const Korvane::PageTaskMap& tasks,
                              int threads = 0, std::function<void(int, int)> progress = {}) {
    return Korvane::InsertTextToMultiplePages(&doc, tasks, dir_.path(), std::move(progress),
                                              threads);
  }
  korvane_test::ScratchDir dir_{"fonts"};
};

TEST_F(InsertWithFonts, PageContentStream) {
  KORVANE_REQUIRE_DEJAVU();
  {
    std::lock_guard<std::mutex> lock(Korvane::insertion_font_state().font_mutex);
    ASSERT_TRUE(Korvane::resolve_fonts(dir_.path()));
  }
  Korvane::FontSlot& slot = Korvane::insertion_font_state().font_slot_tables[0][0].at(0);
  KorExtract::PageGeometry geometry;
  geometry.crop_box = {0, 0, 612, 792};
  const auto matrix = Korvane::top_down_to_user_matrix(geometry);
  auto content = [&](const Korvane::KorInsertTextTask& task) {
    return Korvane::page_content_text({task}, {&slot}, {"/F0"}, matrix);
  };
  Korvane::KorInsertTextTask task = box("Hi");
  task.color[0] = 255;
  std::string text = content(task);
  EXPECT_EQ(
      text.rfind("q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\nBT\n/F0 12.000 Tf\n1.000 0.000 0.000 rg\n"
                 "1 0 0.0000 1 72.000 710.400 Tm\n<",
                 0),
      0u)
      << text;
  EXPECT_EQ(text.substr(text.size() - 5), "ET\nQ\n");
  // Synthetic styles: the slot is neither bold nor italic.
  text = content(box("Hi", true, true));
  EXPECT_NE(text.find("2 Tr\n0.000 0.000 0.000 RG\n0.3600 w\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1 0 0.2125 1 72.000 710.400 Tm"), std::string::npos);
  EXPECT_NE(text.find("0 Tr\nET\n"), std::string::npos);
  // A single-line box is shrunk by the sum of its forced lines' widths, not the widest.
  const float width = Korvane::shape_text_lines("Hi", slot.shaping_font, 12, 1e9f).at(0).width;
  task = box("Hi\nHi");
  task.rect[2] = task.rect[0] + 10;
  char expected[64];
  const auto end = std::to_chars(expected, expected + sizeof expected, 12.0f * 10.0f / (2 * width),
                                 std::chars_format::fixed, 3);
  EXPECT_NE(content(task).find("/F0 " + std::string(expected, end.ptr) + " Tf"), std::string::npos);
  // A low box puts the baseline on its bottom edge; an empty box draws nothing.
  task = box("Hi");
  task.rect[3] = 75;
  EXPECT_NE(content(task).find(" 72.000 717.000 Tm"), std::string::npos);
  task.rect[2] = task.rect[0];
  EXPECT_EQ(content(task).find("BT"), std::string::npos);
  EXPECT_EQ(Korvane::page_content_text({box("Hi")}, {nullptr}, {""}, matrix),
            "q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\nQ\n");
}

TEST_F(InsertWithFonts, OneUpdateDrawsEveryPage) {
  KORVANE_REQUIRE_DEJAVU();
  auto doc = open_pages({"/Contents 12 0 R /Resources << /Font << /F1 25 0 R >> >>",
                         "/Contents [12 0 R]", "/Resources 27 0 R"},
                        {{25, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                         {27, "<< /ProcSet [/PDF] >>"},
                         {12, "<< /Length 0 >>\nstream\n\nendstream"}});
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->page_ids.size(), 3u);
  const int first = doc->get_max_obj_id() + 1;
  Korvane::PageTaskMap tasks = {
      {0, {box("Hello")}}, {1, {box("Bold", true)}}, {2, {box("Slanted", false, true), box("")}}};
  std::atomic<int> calls{0};
  const auto result = insert(*doc, tasks, 2, [&](int done, int count) {
    EXPECT_EQ(count, 3);
    EXPECT_GE(done, 1);
    ++calls;
  });
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(calls.load(), 3);
  const std::string out = text_of(result);
  // Three fonts (regular, italic, bold tables) of one PostScript name: three resource names.
  std::set<std::string> names;
  const std::regex base(R"(/BaseFont /([A-Z]{6}\+DejaVuSans)-Identity-H)");
  for (std::sregex_iterator it(out.begin(), out.end(), base), end; it != end; ++it) {
    names.insert((*it)[1]);
  }
  EXPECT_EQ(names.size(), 3u) << out.substr(out.find("/Resources"), 400);
  // q, Q and the pages' streams follow the fonts' 15 objects.
  const int q = first + 15, Q = first + 16;
  EXPECT_NE(out.find(std::to_string(q) + " 0 obj\n<< /Length 3 >>\nstream\n\nq\n"),
            std::string::npos);
  EXPECT_NE(out.find("/Contents [ " + std::to_string(q) + " 0 R 12 0 R " + std::to_string(Q) +
                     " 0 R " + std::to_string(Q + 1) + " 0 R ]"),
            std::string::npos);
  EXPECT_NE(out.find("/Contents [ " + std::to_string(q) + " 0 R 12 0 R " + std::to_string(Q) +
                     " 0 R " + std::to_string(Q + 2) + " 0 R ]"),
            std::string::npos);
  EXPECT_NE(out.find(" /Contents " + std::to_string(Q + 3) + " 0 R >>"), std::string::npos);
  // The update reopens with its pages.
  auto reopened = KorExtract::KorPdfDocument::open_from_memory(result);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->page_ids.size(), 3u);
  // The same call on one thread writes the same bytes.
  EXPECT_EQ(insert(*doc, tasks, 1), result);
}

// A font's embedding parts are made by the first call that embeds it and kept: a later call
// writes the same objects without measuring the font again.
TEST_F(InsertWithFonts, EmbeddingPartsAreKeptAcrossCalls) {
  KORVANE_REQUIRE_DEJAVU();
  auto doc = open_pages({""});
  const auto first = insert(*doc, {{0, {box("Hello")}}});
  std::shared_ptr<const Korvane::EmbeddedFontParts> parts;
  Korvane::for_each_font_slot([&](Korvane::FontSlot& slot, int, int, size_t) {
    if (slot.embedded_parts && slot.family_name == "DejaVu Sans" && !slot.is_bold &&
        !slot.is_italic) {
      parts = slot.embedded_parts;
    }
  });
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(insert(*doc, {{0, {box("Hello")}}}), first);
  Korvane::for_each_font_slot([&](Korvane::FontSlot& slot, int, int, size_t) {
    if (slot.family_name == "DejaVu Sans" && !slot.is_bold && !slot.is_italic) {
      EXPECT_EQ(slot.embedded_parts, parts);
      EXPECT_EQ(slot.embed_face, nullptr);  // nothing of the call is left
    }
  });
}

TEST_F(InsertWithFonts, PagesWithoutBoxesStillGetWrapped) {
  KORVANE_REQUIRE_DEJAVU();
  auto doc = open_pages({"/Contents 12 0 R"}, {{12, "<< /Length 0 >>\nstream\n\nendstream"}});
  const auto out = text_of(insert(*doc, {{0, {}}}));
  EXPECT_EQ(out.find("/FontFile2"), std::string::npos);
  const int q = doc->get_max_obj_id() + 1;
  EXPECT_NE(out.find("/Contents [ " + std::to_string(q) + " 0 R 12 0 R " + std::to_string(q + 1) +
                     " 0 R " + std::to_string(q + 2) + " 0 R ]"),
            std::string::npos);
  EXPECT_TRUE(insert(*doc, {}).empty());
}

// A page whose fonts use the name a font of the call would take: that font takes another name
// on this page, and each box's text is drawn with the name its own font has there.
TEST_F(InsertWithFonts, BoxesUseTheNamesTheirFontsTakeOnThePage) {
  KORVANE_REQUIRE_DEJAVU();
  auto doc = open_pages({"/Resources << /Font << /AHOVCJ+DejaVuSans 25 0 R >> >>", ""},
                        {{25, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  const auto result =
      insert(*doc, {{0, {box("Hello"), box("Bold", true)}}, {1, {box("Hello"), box("Bold", true)}}});
  auto reopened = KorExtract::KorPdfDocument::open_from_memory(result);
  ASSERT_NE(reopened, nullptr);
  struct Expected {
    std::string regular;  // the name of the regular font on the page
    size_t fonts;
  };
  const Expected expected[] = {{"AHOVCJ+DejaVuSans_2", 3}, {"AHOVCJ+DejaVuSans", 2}};
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const auto fonts = reopened->get_page_font_vertical_metrics_map(page);
    EXPECT_EQ(fonts.size(), expected[page].fonts);
    const std::vector<uint8_t> content = reopened->get_page_content(page);
    const std::string text(content.begin(), content.end());
    const size_t regular = text.find("/" + expected[page].regular + " 12.000 Tf");
    const size_t bold = text.find("/BIPWDK+DejaVuSans 12.000 Tf");
    ASSERT_NE(regular, std::string::npos) << text.substr(0, 400);
    ASSERT_NE(bold, std::string::npos);
    EXPECT_LT(regular, bold);  // the boxes in their order
    EXPECT_EQ(fonts.count(expected[page].regular), 1u);
    EXPECT_EQ(fonts.count("BIPWDK+DejaVuSans"), 1u);
  }
  // The page's own font keeps its name.
  EXPECT_EQ(reopened->get_page_font_vertical_metrics_map(0).at("AHOVCJ+DejaVuSans").font_name,
            "Helvetica");
}

// Two page indexes that name one page object: one page, drawn and rewritten once.
TEST_F(InsertWithFonts, IndexesOfOnePageObjectAreOnePage) {
  KORVANE_REQUIRE_DEJAVU();
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 12 0 R >>");
  b.add_object(12, "<< /Length 0 >>\nstream\n\nendstream");
  b.set_root(1);
  b.write_xref_table();
  auto doc = KorExtract::KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_EQ(doc->page_ids, (std::vector<int>{3, 3}));
  const auto result = insert(*doc, {{0, {box("one")}}, {1, {box("two")}}});
  const std::string update = text_of(result).substr(b.bytes().size());
  const int q = doc->get_max_obj_id() + 6;  // after the one font's five objects
  EXPECT_NE(update.find("/Contents [ " + std::to_string(q) + " 0 R 12 0 R " +
                        std::to_string(q + 1) + " 0 R " + std::to_string(q + 2) + " 0 R ]"),
            std::string::npos)
      << update.substr(update.find("3 0 obj"), 300);
  EXPECT_EQ(update.find(" " + std::to_string(q + 3) + " 0 obj"), std::string::npos);
}

// The content a page has leaves two states saved, the inner one scaled: the new text starts by
// restoring both, so that it is drawn in the page's own coordinates.
TEST_F(InsertWithFonts, StatesLeftOpenAreRestoredFirst) {
  KORVANE_REQUIRE_DEJAVU();
  const std::string old = "q 0.1 0 0 0.1 0 0 cm q";
  auto doc = open_pages({"/Contents 12 0 R"},
                        {{12, "<< /Length " + std::to_string(old.size()) + " >>\nstream\n" + old +
                                  "\nendstream"}});
  const auto result = insert(*doc, {{0, {box("Hello")}}});
  auto reopened = KorExtract::KorPdfDocument::open_from_memory(result);
  ASSERT_NE(reopened, nullptr);
  const std::vector<uint8_t> content = reopened->get_page_content(0);
  const std::string text(content.begin(), content.end());
  EXPECT_NE(text.find("Q\nQ\nq\n0 Tc"), std::string::npos) << text;
  const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(content);
  EXPECT_EQ(balance.left_open, 0u);
  EXPECT_EQ(balance.unmatched_restores, 0u);
}

// Content that restores states it never saved pops the wrapper's own q, and a transformation
// after it would reach the new text: the page's wrapper opens one more q for each, one wrapper
// per count. The whole content each page draws then never restores more than it saved, and
// ends with nothing saved.
TEST_F(InsertWithFonts, StatesRestoredButNeverSavedGetSavesOfTheirOwn) {
  KORVANE_REQUIRE_DEJAVU();
  const std::vector<std::string> olds = {"Q 0.5 0 0 0.5 0 0 cm", "Q Q 2 0 0 2 0 0 cm q",
                                         "Q 0.5 0 0 0.5 0 0 cm", "q Q"};
  std::vector<std::string> pages;
  std::map<int, std::string> streams;
  for (size_t i = 0; i < olds.size(); ++i) {
    const int num = 20 + static_cast<int>(i);
    pages.push_back("/Contents " + std::to_string(num) + " 0 R");
    streams[num] = "<< /Length " + std::to_string(olds[i].size()) + " >>\nstream\n" + olds[i] +
                   "\nendstream";
  }
  auto doc = open_pages(pages, streams);
  Korvane::PageTaskMap tasks;
  for (int p = 0; p < 4; ++p) tasks[p] = {box("Hello")};
  const auto result = insert(*doc, tasks);
  auto reopened = KorExtract::KorPdfDocument::open_from_memory(result);
  ASSERT_NE(reopened, nullptr);
  // Each page's content starts with its wrapper's data.
  const std::vector<std::string> expected = {"\nq\nq\n ", "\nq\nq\nq\n ", "\nq\nq\n ",
                                             "\nq\n "};
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const std::vector<uint8_t> content = reopened->get_page_content(p);
    const std::string text(content.begin(), content.end());
    EXPECT_EQ(text.rfind(expected[static_cast<size_t>(p)], 0), 0u) << text;
    const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(content);
    EXPECT_EQ(balance.unmatched_restores, 0u) << text;
    EXPECT_EQ(balance.left_open, 0u) << text;
  }
  // One wrapper of two saves serves both pages that need it; the plain one is there as before.
  const std::string update = text_of(result).substr(doc->size);
  size_t wrappers = 0;
  for (size_t at = 0; (at = update.find("stream\n\nq\n", at)) != std::string::npos; ++at) {
    ++wrappers;
  }
  EXPECT_EQ(wrappers, 3u);
}

// The saved states of a page's content are counted on the content extraction reads; a page whose
// content does not decode, or restores more states than a wrapper may save, fails the call and
// names the page, rather than place the text where that content leaves it.
TEST_F(InsertWithFonts, ContentThatCannotBeCountedFailsTheCall) {
  KORVANE_REQUIRE_DEJAVU();
  std::string unmatched;
  for (size_t i = 0; i <= KorExtract::limits::kMaxUnmatchedRestores; ++i) unmatched += "Q ";
  struct Case {
    std::string stream, message;
  };
  const std::vector<Case> cases = {
      {"<< /Length 9 /Filter /FlateDecode >>\nstream\nnot flate\nendstream",
       "page 1: its content does not decode"},
      {"<< /Length 9 /Filter /NoSuchFilter >>\nstream\nq 1 0 0 1\nendstream",
       "page 1: its content does not decode"},
      {"<< /Length " + std::to_string(unmatched.size()) + " >>\nstream\n" + unmatched +
           "\nendstream",
       "page 1: its content restores " +
           std::to_string(KorExtract::limits::kMaxUnmatchedRestores + 1) +
           " graphics states it never saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto doc = open_pages({"", "/Contents 20 0 R"}, {{20, c.stream}});
    for (int threads : {1, 2}) {
      try {
        insert(*doc, {{0, {box("fine")}}, {1, {box("Hello")}}}, threads);
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
}

// Fonts go into the page's own resources after any PDF white space; the page keeps one
// /Resources entry, and both its old fonts and the new ones are found by our reader.
TEST_F(InsertWithFonts, ResourcesAfterAnyWhiteSpaceStayTheOnlyOnes) {
  KORVANE_REQUIRE_DEJAVU();
  for (const std::string& space : {" "s, "\f"s, "\0"s, "\r\n"s, " %c\n"s}) {
    SCOPED_TRACE(testing::PrintToString(space));
    auto doc = open_pages({"/Resources" + space + "<< /Font" + space + "<< /F1 25 0 R >> >>"},
                          {{25, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    const auto result = insert(*doc, {{0, {box("Hello")}}});
    auto reopened = KorExtract::KorPdfDocument::open_from_memory(result);
    ASSERT_NE(reopened, nullptr);
    const std::string page = reopened->read_obj(3).dict;
    const size_t first = page.find("/Resources");
    EXPECT_EQ(page.find("/Resources", first + 1), std::string::npos) << page;
    const auto fonts = reopened->get_page_font_vertical_metrics_map(0);
    EXPECT_EQ(fonts.count("F1"), 1u) << page;
    EXPECT_EQ(fonts.size(), 2u) << page;
  }
}

// Boxes that cannot be drawn as given refuse the whole call before anything is written, and
// name their page and box.
TEST_F(InsertWithFonts, BoxesThatCannotBeDrawnRefuseTheCall) {
  KORVANE_REQUIRE_DEJAVU();
  auto doc = open_pages({"", ""});
  struct Case {
    Korvane::KorInsertTextTask task;
    std::string message;
  };
  std::vector<Case> cases;
  Korvane::KorInsertTextTask t = box("x");
  t.size = 1e37f;  // finite, but not once multiplied by the box's width
  cases.push_back({t, "page 1, box 1: its font size and rectangle give numbers that are not "
                      "finite (size 1e+37)"});
  t = box("x");
  t.size = std::numeric_limits<float>::infinity();
  cases.push_back({t, "page 1, box 1: its font size"});
  t = box("x");
  t.rect[0] = std::nanf("");
  cases.push_back({t, "page 1, box 1: its font size"});
  t = box("x");
  t.rect[0] = -3e38f;
  t.rect[2] = 3e38f;
  cases.push_back({t, "page 1, box 1: its font size"});
  cases.push_back({box("Hi \xE4\xB8\xAD\xE4\xB8\xAD \xE6\x96\x87"),
                   "page 1, box 1: no font covers the characters U+4E2D (\xE4\xB8\xAD), U+6587 "
                   "(\xE6\x96\x87)"});
  cases.push_back({box(std::string("a\x80")), "page 1, box 1: no font covers the characters U+0000"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      insert(*doc, {{0, {box("fine")}}, {1, {box("fine"), c.task}}});
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  EXPECT_FALSE(insert(*doc, {{1, {box("fine")}}}).empty());
  // The last guard: a position that overflows on the page is refused, not written.
  {
    std::lock_guard<std::mutex> lock(Korvane::insertion_font_state().font_mutex);
    ASSERT_TRUE(Korvane::resolve_fonts(dir_.path()));
  }
  Korvane::FontSlot& slot = Korvane::insertion_font_state().font_slot_tables[0][0].at(0);
  try {
    Korvane::page_content_text({box("a"), box("b")}, {&slot, &slot}, {"/F0", "/F0"},
                               {1e38f, 0, 0, 1e38f, 0, 0});
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "box 0: a number of its text is not finite");
  }
}

TEST_F(InsertWithFonts, RefusedCalls) {
  KORVANE_REQUIRE_DEJAVU();
  auto doc = open_pages({"", ""});
  for (int page : {-1, 2}) {
    try {
      insert(*doc, {{0, {box("a")}}, {page, {box("b")}}});
      ADD_FAILURE() << "page " << page << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "page_index out of range");
    }
  }
  // The file holds the largest object number there is: no new object can be numbered.
  auto last_number = open_pages({""}, {{2147483647, "(last)"}});
  ASSERT_EQ(last_number->count_pages(), 1u);
  try {
    insert(*last_number, {{0, {box("a")}}});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("past 8388607"), std::string::npos) << e.what();
  }
  auto encrypted = open_pages({""}, {{9, "<< /Filter /Standard /V 1 /R 2 >>"}}, "/Encrypt 9 0 R");
  ASSERT_TRUE(encrypted->encrypted);
  EXPECT_THROW(insert(*encrypted, {{0, {box("a")}}}), std::runtime_error);
  // An error inside a worker reaches the caller once every worker has ended.
  auto many = open_pages(std::vector<std::string>(6, ""));
  Korvane::PageTaskMap tasks;
  for (int p = 0; p < 6; ++p) tasks[p] = {box("x")};
  EXPECT_THROW(insert(*many, tasks, 3,
                      [](int done, int) {
                        if (done == 2) throw std::runtime_error("progress failed");
                      }),
               std::runtime_error);
  // On one thread the first page that fails ends the call: its error is the one raised and no
  // later page is worked.
  int calls = 0;
  try {
    insert(*many, tasks, 1, [&calls](int done, int) {
      ++calls;
      if (done >= 2) throw std::runtime_error("page " + std::to_string(done) + " failed");
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "page 2 failed");
  }
  EXPECT_EQ(calls, 2);
  // The fonts are usable again afterwards.
  EXPECT_FALSE(insert(*many, tasks, 3).empty());
}

}  // namespace
