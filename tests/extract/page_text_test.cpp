/*
 * Tests how a finished page becomes text: line and block separators, joins at hyphenated line
 * ends, and UTF-8 output. page_of builds pages by hand from nested specs of code points, so
 * get_text is checked apart from layout and bidi finishing. The table test covers the rendering
 * rules case by case. The last test runs real glyphs through add_glyphs and finish_page, so
 * synthetic spaces and the join flag set during extraction reach get_text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/glyph_script.h"
#include "extract/text_extractor.h"

namespace {

using KorExtract::KorPage;

// The codes of one line; join_next marks a line whose end joins the next line without a newline.
struct LineSpec {
  std::vector<int> codes;
  bool join_next = false;
};
using BlockSpec = std::vector<LineSpec>;

// Only unicode is set on each character; boxes stay default, which get_text does not need here.
KorPage page_of(const std::vector<BlockSpec>& blocks) {
  KorPage page;
  for (const BlockSpec& block_spec : blocks) {
    KorExtract::KorBlock block;
    for (const LineSpec& line_spec : block_spec) {
      KorExtract::KorLine line;
      line.join_next = line_spec.join_next;
      for (int code : line_spec.codes) {
        KorExtract::KorChar ch;
        ch.unicode = code;
        line.chars.push_back(ch);
      }
      block.lines.push_back(line);
    }
    page.blocks.push_back(block);
  }
  return page;
}

TEST(PageText, SeparatorsAndHyphenJoins) {
  struct Case {
    const char* name;
    std::vector<BlockSpec> blocks;
    std::string text;
  };
  // For example, {'a', '-'} with join_next and then {'b'} gives "ab": the trailing hyphen and the
  // newline both go. At a block end the "\n\n" stays.
  const std::vector<Case> cases = {
      {"no blocks", {}, ""},
      {"one line", {{{{'a', 'b'}}}}, "ab"},
      {"lines of a block", {{{{'a'}}, {{'b'}}, {{'c'}}}}, "a\nb\nc"},
      {"blocks", {{{{'a'}}}, {{{'b'}}}, {{{'c'}}}}, "a\n\nb\n\nc"},
      {"lines and blocks", {{{{'a'}}, {{'b'}}}, {{{'c'}}}}, "a\nb\n\nc"},
      {"hyphen joins the next line", {{{{'a', '-'}, true}, {{'b'}}}}, "ab"},
      {"soft hyphen joins", {{{{'a', 0xAD}, true}, {{'b'}}}}, "ab"},
      {"minus sign joins", {{{{'a', 0x2212}, true}, {{'b'}}}}, "ab"},
      {"fullwidth hyphen joins", {{{{'a', 0xFF0D}, true}, {{'b'}}}}, "ab"},
      {"joined at a block end keeps the block break",
       {{{{'a', '-'}, true}}, {{{'b'}}}}, "a\n\nb"},
      {"hyphen without the flag stays", {{{{'a', '-'}}, {{'b'}}}}, "a-\nb"},
      {"hyphen inside a joined line stays", {{{{'-', 'a'}, true}, {{'b'}}}}, "-ab"},
      {"joined line ending otherwise keeps its last character",
       {{{{'a', '.'}, true}, {{'b'}}}}, "a.b"},
      {"joined last line of the page", {{{{'a', '-'}, true}}}, "a"},
      {"line separator inside a line", {{{{'a', 0x2028, 'b'}}}}, "a\nb"},
      {"paragraph separator", {{{{'a', 0x2029}}}}, "a\n"},
      {"no code point skipped", {{{{'a', 0, 'b', -5, 0x110000, 'c'}}}}, "abc"},
      {"UTF-8 lengths",
       {{{{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}}}},
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
  };
  const KorExtract::KorTextExtractor extractor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extractor.get_text(page_of(c.blocks)), c.text);
  }
}

TEST(PageText, FromExtractedGlyphs) {
  // Synthetic spaces come out as spaces; a hyphenated line end joins the next line.
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(600, 800);
  // At size 10 with advance 0.5, each glyph is 5 units wide. 'a' ends at 5, so 'b' at 8 leaves a
  // gap and gets a synthetic space. 'c' at y 88 opens the next line of the same block, and 'd' at
  // y 40 opens a new block.
  korvane_test::add_glyphs(extractor, {{'a', 0}, {'b', 8}, {'-', 13}, {'c', 0, 88}, {'d', 0, 40}});
  const KorPage page = extractor.finish_page();
  EXPECT_EQ(extractor.get_text(page), "a bc\n\nd");
  // Any extractor renders any page.
  EXPECT_EQ(KorExtract::KorTextExtractor().get_text(page), "a bc\n\nd");
}

}  // namespace
