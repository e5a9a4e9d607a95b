/*
 * Tests build_line_spans, which cuts a line's characters into runs of one style and gives each run
 * a style, a box and pointers back into the line. styled_line builds the input, and texts reads
 * the spans back as strings. The cases cover which attribute changes split a span, how inserted
 * spaces and short labels are grouped and marked, the span's style and box, a NaN size, and that
 * the room reserved stays linear in the line's length.
 */
#include "module/output_span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

using KorExtract::KorLine;
using KorExtract::OutputSpan;
using korvane_test::CharStyle;

// A line whose i-th character takes styles[style_of[i] - '0'].
KorLine styled_line(const std::u32string& text, const std::string& style_of,
                    const std::vector<CharStyle>& styles) {
  KorLine line;
  float x = 10;
  for (size_t i = 0; i < text.size(); ++i) {
    // The digit in style_of, minus '0', indexes styles, so "0011" gives the first two characters
    // styles[0] and the last two styles[1]; characters sit 6 apart from x 10 on baseline 100.
    line.chars.push_back(korvane_test::make_char(static_cast<int32_t>(text[i]), x, 100,
                                                 styles[static_cast<size_t>(style_of[i] - '0')]));
    x += 6;
  }
  return line;
}

std::vector<std::u32string> texts(const std::vector<OutputSpan>& spans) {
  std::vector<std::u32string> out;
  for (const auto& s : spans) {
    std::u32string t;
    // Spans hold pointers into the line's characters, so the line must outlive the spans while
    // they are read.
    for (const auto* c : s.chars) t.push_back(static_cast<char32_t>(c->unicode));
    out.push_back(t);
  }
  return out;
}

TEST(BuildLineSpans, SplitsOnEachStyleAttribute) {
  const CharStyle base;
  // 12.011 is just over the 0.01 tolerance from the default size 12, while the second loop's
  // 12.009 stays within it.
  std::vector<std::pair<const char*, CharStyle>> changed = {
      {"font", {.font = "Times"}},       {"size", {.size = 12.011f}},
      {"color", {.color = 0xFF0000}},    {"bold", {.bold = true}},
      {"italic", {.italic = true}},      {"serif", {.serif = true}},
      {"monospace", {.mono = true}},     {"synthetic", {.synthetic = true}},
  };
  for (const auto& [name, other] : changed) {
    const KorLine line = styled_line(U"abcd", "0011", {base, other});
    const auto spans = KorExtract::build_line_spans(line);
    EXPECT_EQ(texts(spans), (std::vector<std::u32string>{U"ab", U"cd"})) << name;
  }
  // Within the size tolerance, and ascender/descender are not part of the style.
  for (const CharStyle& same : {CharStyle{.size = 12.009f}, CharStyle{.ascender = 0.9f},
                                CharStyle{.descender = -0.3f}}) {
    const KorLine line = styled_line(U"abcd", "0011", {base, same});
    const auto spans = KorExtract::build_line_spans(line);
    EXPECT_EQ(texts(spans), (std::vector<std::u32string>{U"abcd"}));
  }
}

TEST(BuildLineSpans, Grouping) {
  const CharStyle regular, bold{.bold = true}, other{.font = "Times"},
      third{.font = "Courier"}, synthetic{.synthetic = true};
  struct Case {
    const char* name;
    std::u32string text;
    std::string style_of;
    std::vector<CharStyle> styles;
    std::vector<std::u32string> spans;
    std::vector<bool> markers;
  };
  // In the label cases, a leading number of one or two digits or a single letter, in a style
  // different from what follows, gets the span after it marked. "ab" is too long to count, a space
  // in the label's style joins the label and leaves nothing marked, and a label after the first
  // span is not one.
  const std::vector<Case> cases = {
      {"empty line", U"", "", {regular}, {}, {}},
      {"alternating colours", U"abc", "010", {regular, {.color = 1}}, {U"a", U"b", U"c"},
       {false, false, false}},
      {"inserted space stands alone", U"Hi yo", "00100", {regular, synthetic},
       {U"Hi", U" ", U"yo"}, {false, false, false}},
      {"two inserted spaces share a span", U"ab  c", "00110", {regular, synthetic},
       {U"ab", U"  ", U"c"}, {false, false, false}},
      {"bold number label keeps its space alone", U"12 text", "1100000", {regular, bold},
       {U"12", U" ", U"text"}, {false, true, false}},
      {"digit label, space and word in another font", U"7 word", "011111", {regular, other},
       {U"7", U" ", U"word"}, {false, true, false}},
      {"single letter label", U"a xy", "1000", {regular, bold}, {U"a", U" ", U"xy"},
       {false, true, false}},
      {"two-letter label is no label", U"ab xy", "11000", {regular, bold},
       {U"ab", U" xy"}, {false, false}},
      {"space in the label's style joins it", U"12 text", "1110000", {regular, bold},
       {U"12 ", U"text"}, {false, false}},
      {"a second space joins the marked one", U"1  text", "1000000", {regular, bold},
       {U"1", U"  text"}, {false, true}},
      {"label that is not the first span", U"word3 x", "0000122", {regular, other, third},
       {U"word", U"3", U" x"}, {false, false, false}},
      {"size drift compares with the first character", U"abc", "012",
       {regular, {.size = 12.008f}, {.size = 12.016f}}, {U"ab", U"c"}, {false, false}},
  };
  // In the last case 12.008 stays with 12 but 12.016 splits, though it is only 0.008 from 12.008:
  // each character is compared with the span's first.
  for (const auto& c : cases) {
    const KorLine line = styled_line(c.text, c.style_of, c.styles);
    const auto spans = KorExtract::build_line_spans(line);
    EXPECT_EQ(texts(spans), c.spans) << c.name;
    std::vector<bool> markers;
    for (const auto& s : spans) markers.push_back(s.marker);
    EXPECT_EQ(markers, c.markers) << c.name;
  }
}

TEST(BuildLineSpans, StyleAndBoxOfTheSpan) {
  // Sizes 12 and 12.005 are within tolerance, so both characters form one span, which takes its
  // size and ascender from the first character.
  KorLine line = styled_line(U"ab", "01", {CharStyle{.ascender = 0.7f}, CharStyle{.size = 12.005f}});
  line.wmode = 1;
  line.chars[1].quad[7] = 50;  // the second character reaches lower
  const auto spans = KorExtract::build_line_spans(line);
  ASSERT_EQ(spans.size(), 1u);
  const OutputSpan& s = spans[0];
  EXPECT_EQ(s.size, 12.0f);
  EXPECT_EQ(s.ascender, 0.7f);
  EXPECT_EQ(s.wmode, 1);
  EXPECT_EQ(s.font, "Helvetica");
  // The box is the union of the quads: x runs from 10 to 10 + 2 × 6, and y1 is the second
  // character's top, 0.8 × 12.005 above the baseline, which is higher than the first's 0.7 × 12.
  EXPECT_EQ(s.bbox.x0, 10);
  EXPECT_EQ(s.bbox.x1, 22);
  EXPECT_EQ(s.bbox.y0, 50);
  EXPECT_EQ(s.bbox.y1, 100 + 0.8f * 12.005f);  // the taller second character
  ASSERT_EQ(s.chars.size(), 2u);
  EXPECT_EQ(s.chars[0], &line.chars[0]);

  // One character: its own quad box.
  KorLine single = styled_line(U"x", "0", {CharStyle{}});
  const auto one = KorExtract::build_line_spans(single);
  ASSERT_EQ(one.size(), 1u);
  // With the default style the bottom is 0.2 × 12 below baseline 100, and the character spans x 10
  // to 16.
  EXPECT_EQ(one[0].bbox.y0, 100 - 0.2f * 12);
  EXPECT_EQ(one[0].bbox.x1, 16);
}

TEST(BuildLineSpans, NanSizeDifferenceCountsAsSameStyle) {
  const KorLine line = styled_line(U"ab", "01", {CharStyle{}, CharStyle{.size = std::nanf("")}});
  const auto spans = KorExtract::build_line_spans(line);
  // The size difference from the first character is NaN here, and the expected result is one span.
  EXPECT_EQ(texts(spans), (std::vector<std::u32string>{U"ab"}));
}

// Reserved room over the line's spans, in characters and spans: linear in the line whatever
// its styles, as a ratio against a short line of the same pattern.
TEST(BuildLineSpans, ReservedRoomGrowsWithTheLine) {
  auto reserved_per_char = [](const std::string& pattern, size_t length) {
    std::u32string text(length, U'a');
    std::string style_of;
    for (size_t i = 0; i < length; ++i) style_of += pattern[i % pattern.size()];
    const KorLine line =
        styled_line(text, style_of, {CharStyle{}, CharStyle{.color = 0xFF0000}});
    const auto spans = KorExtract::build_line_spans(line);
    size_t reserved = spans.capacity() * sizeof(OutputSpan);
    for (const OutputSpan& span : spans) reserved += span.chars.capacity() * sizeof(void*);
    return static_cast<double>(reserved) / static_cast<double>(length);
  };
  // "01" makes a span per character, "0" one span, and "0001" two per four characters; a span
  // reserving room for the whole line would push the "01" ratio at 20000 far past twice that at
  // 64.
  for (const std::string pattern : {"01", "0", "0001"}) {
    const double small = reserved_per_char(pattern, 64);
    const double large = reserved_per_char(pattern, 20000);
    EXPECT_LT(large, 2 * small) << pattern;
  }
}

}  // namespace
