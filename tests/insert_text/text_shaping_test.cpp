#include "insert_text/text_shaping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <hb.h>

#include "insert_text/font_slot.h"
#include "support/dejavu_fonts.h"
#include "support/corpus.h"

namespace {

using Korvane::ShapedLine;
using Korvane::shape_text_lines;

// One DejaVu font for shaping, on a FreeType library of its own, so that test threads never
// share a face.
class TestFont {
 public:
  explicit TestFont(const std::string& name)
      : bytes_(korvane_test::read_file_bytes(korvane_test::dejavu_file(name))) {
    if (bytes_.empty() || FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0,
                           &face_) != 0) {
      face_ = nullptr;
      return;
    }
    font_ = Korvane::make_shaping_font(face_);
  }
  ~TestFont() {
    if (font_ != nullptr) hb_font_destroy(font_);
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  TestFont(const TestFont&) = delete;
  TestFont& operator=(const TestFont&) = delete;
  hb_font_t* font() const { return font_; }
  FT_Face face() const { return face_; }

 private:
  std::vector<unsigned char> bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  hb_font_t* font_ = nullptr;
};

std::vector<uint32_t> glyph_ids(const ShapedLine& line) {
  std::vector<uint32_t> ids;
  for (const auto& g : line.glyphs) ids.push_back(g.glyph_id);
  return ids;
}

// The glyphs of text shaped alone on one line.
std::vector<uint32_t> glyphs_of(const TestFont& font, const std::string& text) {
  const auto lines = shape_text_lines(text, font.font(), 12, 1e9f);
  return lines.empty() ? std::vector<uint32_t>{} : glyph_ids(lines.at(0));
}

uint32_t glyph_of(const TestFont& font, const std::string& character) {
  const auto ids = glyphs_of(font, character);
  return ids.size() == 1 ? ids[0] : 0xFFFFFFFF;
}

std::vector<uint32_t> concat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::string kShin = "\xD7\xA9", kLamed = "\xD7\x9C", kVav = "\xD7\x95",
                  kFinalMem = "\xD7\x9D";
const std::string kShalom = kShin + kLamed + kVav + kFinalMem;
const std::string kBeh = "\xD8\xA8";

TEST(TextShaping, LatinIsOneLeftToRightRunInFontUnitsAtTheSize) {
  KORVANE_REQUIRE_DEJAVU();
  TestFont sans("DejaVuSans.ttf");
  ASSERT_NE(sans.font(), nullptr);
  // At a size equal to the units per em, advances are the font's own numbers.
  FT_Load_Glyph(sans.face(), FT_Get_Char_Index(sans.face(), 'A'), FT_LOAD_NO_SCALE);
  const float units = static_cast<float>(sans.face()->glyph->advance.x);
  auto lines = shape_text_lines("A", sans.font(), 2048, 1e9f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].glyphs.at(0).x_advance, units);
  EXPECT_EQ(lines[0].width, units);
  lines = shape_text_lines("A", sans.font(), 12, 1e9f);
  EXPECT_FLOAT_EQ(lines[0].glyphs.at(0).x_advance, units * 12 / 2048);

  // Kerning: "AV" is narrower than "A" and "V" apart.
  const float apart = shape_text_lines("A", sans.font(), 12, 1e9f)[0].width +
                      shape_text_lines("V", sans.font(), 12, 1e9f)[0].width;
  EXPECT_LT(shape_text_lines("AV", sans.font(), 12, 1e9f)[0].width, apart - 0.1f);
  // A ligature: "fi" becomes one glyph, not the glyphs of f and i.
  const auto fi = glyphs_of(sans, "fi");
  EXPECT_EQ(fi.size(), 1u);
  EXPECT_NE(fi, concat({glyphs_of(sans, "f"), glyphs_of(sans, "i")}));
  EXPECT_TRUE(shape_text_lines("", sans.font(), 12, 100).empty());
}

TEST(TextShaping, ArabicTakesItsJoiningForms) {
  KORVANE_REQUIRE_DEJAVU();
  TestFont sans("DejaVuSans.ttf");
  const uint32_t isolated = glyph_of(sans, kBeh);
  const auto joined = glyphs_of(sans, kBeh + kBeh + kBeh);
  ASSERT_EQ(joined.size(), 3u);
  // Visual order, left to right: final, medial, initial; none is the isolated form.
  for (uint32_t g : joined) EXPECT_NE(g, isolated);
  EXPECT_NE(joined[0], joined[1]);
  EXPECT_NE(joined[1], joined[2]);
  EXPECT_EQ(joined[2], glyphs_of(sans, kBeh + kBeh).at(1));  // the initial form, rightmost
}

TEST(TextShaping, HebrewAndMixedDirectionsInVisualOrder) {
  KORVANE_REQUIRE_DEJAVU();
  TestFont sans("DejaVuSans.ttf");
  const std::vector<uint32_t> shalom_visual = {glyph_of(sans, kFinalMem), glyph_of(sans, kVav),
                                               glyph_of(sans, kLamed), glyph_of(sans, kShin)};
  EXPECT_EQ(glyphs_of(sans, kShalom), shalom_visual);
  // Latin, Hebrew, Latin on one left-to-right line: only the Hebrew word is turned.
  EXPECT_EQ(glyphs_of(sans, "ab " + kShalom + " cd"),
            concat({glyphs_of(sans, "ab "), shalom_visual, glyphs_of(sans, " cd")}));
  // A right-to-left paragraph: the Latin word keeps its order, placed to the left.
  EXPECT_EQ(glyphs_of(sans, kShalom + " ab"),
            concat({glyphs_of(sans, "ab"), glyphs_of(sans, " "), shalom_visual}));
}

// Lines of a monospaced font at a size equal to its units per em, where every advance is the
// same whole number a: widths are exact multiples of a.
TEST(TextShaping, GreedyBreakingAtExactWidths) {
  KORVANE_REQUIRE_DEJAVU();
  TestFont mono("DejaVuSansMono.ttf");
  ASSERT_NE(mono.font(), nullptr);
  const float a = shape_text_lines("a", mono.font(), 2048, 1e9f).at(0).width;
  ASSERT_GT(a, 0);
  struct Case {
    std::string text;
    float max_in_a;
    std::vector<std::pair<std::string, float>> lines;  // glyphs shown as letters; width in a
  };
  const std::vector<Case> cases = {
      // A line broken at a space keeps the space and its width; what followed moves on with
      // the glyph that did not fit.
      {"aaa bbb", 5, {{"aaa ", 4}, {"bbb", 3}}},
      // Ending exactly at the maximum fits: the comparison is strict.
      {"aaa bbb", 7, {{"aaa bbb", 7}}},
      {"aaa bbb", 6.99f, {{"aaa ", 4}, {"bbb", 3}}},
      // The glyph that does not fit is the space: the line ends before it, the next begins
      // with it.
      {"aaaaa bb", 5, {{"aaaaa", 5}, {" bb", 3}}},
      // Without a space the line breaks at the glyph that does not fit.
      {"aaaaaaa", 3, {{"aaa", 3}, {"aaa", 3}, {"a", 1}}},
      // A glyph wider than the maximum is still placed on an empty line.
      {"ab", 0.5f, {{"a", 1}, {"b", 1}}},
      // The last space before the break counts; one break's space is forgotten after it.
      {"a b c d", 4, {{"a b ", 4}, {"c d", 3}}},
      {"a\n\nb", 100, {{"a", 1}, {"", 0}, {"b", 1}}},
      {"ab\n", 100, {{"ab", 2}}},
      {"aaa bbb\nccc", 1e9f, {{"aaa bbb", 7}, {"ccc", 3}}},
  };
  const uint32_t ga = glyph_of(mono, "a"), gb = glyph_of(mono, "b"), gc = glyph_of(mono, "c"),
                 gd = glyph_of(mono, "d"), gs = glyph_of(mono, " ");
  auto letters = [&](const ShapedLine& line) {
    std::string out;
    for (const auto& g : line.glyphs) {
      out += g.glyph_id == ga ? 'a' : g.glyph_id == gb ? 'b' : g.glyph_id == gc ? 'c'
           : g.glyph_id == gd ? 'd' : g.glyph_id == gs ? ' ' : '?';
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.max_in_a));
    const auto lines = shape_text_lines(c.text, mono.font(), 2048, c.max_in_a * a);
    std::vector<std::pair<std::string, float>> got;
    for (const auto& line : lines) got.emplace_back(letters(line), line.width / a);
    EXPECT_EQ(got, c.lines);
  }
}

TEST(TextShaping, RightToLeftLinesBreakInReadingOrder) {
  KORVANE_REQUIRE_DEJAVU();
  TestFont sans("DejaVuSans.ttf");
  const float word = shape_text_lines(kShalom, sans.font(), 12, 1e9f).at(0).width;
  const float space = shape_text_lines(" ", sans.font(), 12, 1e9f).at(0).width;
  const float glyph_width = shape_text_lines(kVav, sans.font(), 12, 1e9f).at(0).width;
  // Two words, room for one: the first word read (with its space) is the first line.
  const auto lines = shape_text_lines(kShalom + " " + kVav + kShalom, sans.font(), 12,
                                      word + space + glyph_width + 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].glyphs.size(), 5u);
  EXPECT_FLOAT_EQ(lines[0].width, word + space);
  EXPECT_EQ(lines[1].glyphs.size(), 5u);
  EXPECT_EQ(lines[1].glyphs.back().glyph_id, glyph_of(sans, kVav));  // rightmost: read first
  EXPECT_EQ(lines[0].glyphs.back().glyph_id, glyph_of(sans, kShin));
}

TEST(TextShaping, VisualOrderByLevels) {
  struct Case {
    std::vector<int32_t> levels;
    std::vector<uint32_t> order;  // glyph ids are the logical positions
  };
  const std::vector<Case> cases = {
      {{0, 0, 1, 1, 1, 0}, {0, 1, 4, 3, 2, 5}},
      {{1, 2, 2, 1}, {3, 1, 2, 0}},
      {{0, 0}, {0, 1}},
      {{2, 2, 0}, {0, 1, 2}},  // level 2, reversed twice
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Korvane::LogicalGlyph> run;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      Korvane::LogicalGlyph g;
      g.glyph_id = static_cast<uint32_t>(i);
      g.level = c.levels[i];
      run.push_back(g);
    }
    const ShapedLine line = Korvane::build_shaped_line(run, 42);
    EXPECT_EQ(glyph_ids(line), c.order);
    EXPECT_EQ(line.width, 42);
    EXPECT_TRUE(line.text.empty());
  }
}

// Right-to-left shaping goes through the bidi algorithm on the calling thread's own MuPDF
// context; eight threads at once must each get what one thread gets.
TEST(TextShaping, ArabicAndHebrewOnEightThreads) {
  KORVANE_REQUIRE_DEJAVU();
  const std::string text = "Salaam " + kBeh + kBeh + " " + kShalom + "\n" + kShalom + " 123 " +
                           kBeh + " end";
  constexpr int kThreads = 8;
  // Fonts are made here, one per thread: HarfBuzz makes their faces on a shared library.
  std::vector<std::unique_ptr<TestFont>> fonts;
  for (int t = 0; t < kThreads; ++t) fonts.push_back(std::make_unique<TestFont>("DejaVuSans.ttf"));
  auto signature = [&](hb_font_t* font) {
    std::vector<uint32_t> out;
    for (const auto& line : shape_text_lines(text, font, 11, 90)) {
      const auto ids = glyph_ids(line);
      out.insert(out.end(), ids.begin(), ids.end());
      out.push_back(0xFFFFFFFF);
    }
    return out;
  };
  const auto expected = signature(fonts[0]->font());
  ASSERT_GT(expected.size(), 10u);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        if (signature(fonts[t]->font()) != expected) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace

// Left-to-right text is shaped piece by piece; whatever the piece, the lines are those of the
// text shaped whole: kerning, ligatures and marks across a cut, the script of the whole text,
// text without spaces, bytes that are not UTF-8 and a NUL byte that ends the text.
TEST(TextShaping, TextInPiecesShapesAsWhole) {
  KORVANE_REQUIRE_DEJAVU();
  const std::vector<std::string> samples = {
      "1234 567 -- ",
      "AVAWAY To Ta Ty fi ffi ffl official waffle, AV. \"LT\" ",
      "\xCE\x91\xCE\xB2\xCE\xB3 \xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C ",
      "Vie\xCC\xA3\xCC\x82t Nam e\xCC\x81 a\xCC\x80\xCC\x83 n\xCC\x83 ",
      "nospacesatallforquitealongwhileAVAVAVffiffiffi",
      "\nline\n\n",
      "bad \xE2\x41 \x80 \xFF \xC3 bytes ",
  };
  std::string text;
  for (size_t round = 0; text.size() < 6000; ++round) {
    for (size_t i = 0; i < samples.size(); ++i) text += samples[(i + round) % samples.size()];
  }
  const std::string with_nul = text.substr(0, 3000) + std::string(1, '\0') + text.substr(3000);

  using Signature = std::vector<std::vector<float>>;  // per line: width, then each glyph
  auto shape = [](const std::string& t, hb_font_t* font, float max_width, size_t piece) {
    Signature lines;
    Korvane::shape_text_lines(
        t, font, 11, max_width,
        [&lines](const ShapedLine& line) {
          std::vector<float> out = {line.width};
          for (const auto& g : line.glyphs) {
            out.insert(out.end(), {static_cast<float>(g.glyph_id), g.x_advance, g.y_advance,
                                   g.x_offset, g.y_offset});
          }
          lines.push_back(std::move(out));
        },
        nullptr, piece);
    return lines;
  };
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSansMono.ttf"}) {
    TestFont font(name);
    ASSERT_NE(font.font(), nullptr) << name;
    for (const std::string* t : std::vector<const std::string*>{&text, &with_nul}) {
      for (float max_width : {150.0f, 1e9f}) {
        const Signature whole = shape(*t, font.font(), max_width, t->size() + 1);
        ASSERT_GT(whole.size(), 10u);
        for (size_t piece : {40, 256, 1500}) {
          SCOPED_TRACE(std::string(name) + " piece " + std::to_string(piece) + " width " +
                       std::to_string(max_width) + (t == &with_nul ? " with NUL" : ""));
          EXPECT_EQ(shape(*t, font.font(), max_width, piece), whole);
        }
      }
    }
  }
}
