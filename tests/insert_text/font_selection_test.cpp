#include "insert_text/font_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "insert_text/font_discovery.h"
#include "support/dejavu_fonts.h"
#include "support/scratch_dir.h"

namespace {

using Korvane::normalize_font_name;
using Korvane::utf8_to_codepoints;

TEST(FontSelection, Utf8Decoding) {
  struct Case {
    std::string bytes;
    std::vector<uint32_t> codepoints;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"A\n", {0x41, 0x0A}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\x80" "a", {0, 0x61}},            // a lone continuation byte
      {"\xFF" "a", {0, 0x61}},
      {"a\xE2\x82", {0x61}},              // cut short at the end: dropped, decoding stops
      {"\xF0\x9F", {}},
      {"\xC3(", {0xE8}},                  // following bytes are not checked
      {"\xF7\xBF\xBF\xBF", {0x1FFFFF}},   // beyond U+10FFFF, passed on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_to_codepoints(c.bytes), c.codepoints);
  }
  // Each once, in the order of first appearance.
  EXPECT_EQ(Korvane::distinct_codepoints("abca\xC3\xA9\n\xC3\xA9" "b\n\x80\xFF\xE2\x82"),
            (std::vector<uint32_t>{0x61, 0x62, 0x63, 0xE9, 0x0A, 0}));
}

TEST(FontSelection, NameKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ABCDEF+Arial-BoldMT", "arial"},
      {"Arial,Bold", "arialbold"},
      {"Times-RomanMT", "times"},
      {"TimesNewRomanPS-BoldMT", "timesnewromanps"},  // one suffix only
      {"ABC+Foo", "abcfoo"},                          // shorter than 8 bytes: not cut
      {"DejaVu Sans", "dejavusans"},
      {"dejavu_sans-bolditalic", "dejavusans"},
      {"-Bold", ""},
      {"Caf\xC3\xA9 Sans", "cafsans"},
      {"", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(normalize_font_name(name), key) << name;
}

// Fonts loaded from a scratch directory: regular Sans and Serif, a bold Serif and an italic
// Sans; choices compare the family and the style of the chosen slot.
class FontChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!korvane_test::dejavu_available()) return;
    korvane_test::copy_dejavu(dir_.path(), {"DejaVuSans.ttf", "DejaVuSerif.ttf",
                                            "DejaVuSerif-Bold.ttf", "DejaVuSans-Oblique.ttf"});
    std::lock_guard<std::mutex> lock(Korvane::insertion_font_state().font_mutex);
    ASSERT_TRUE(Korvane::resolve_fonts(dir_.path()));
  }

  // "<family>/<b><i>" of the chosen slot, or "none".
  static std::string choose(const std::string& text, bool bold, bool italic,
                            const std::string& family) {
    Korvane::KorInsertTextTask task;
    task.text = text;
    task.bold = bold;
    task.italic = italic;
    task.font_family = family;
    const Korvane::FontSlot* slot = Korvane::select_font_slot(task, utf8_to_codepoints(text));
    if (slot == nullptr) return "none";
    return slot->family_name + "/" + std::to_string(slot->is_bold) +
           std::to_string(slot->is_italic);
  }

  korvane_test::ScratchDir dir_{"fonts"};
};

TEST_F(FontChoice, ByStyleFamilyAndCoverage) {
  KORVANE_REQUIRE_DEJAVU();
  struct Case {
    std::string text;
    bool bold, italic;
    std::string family, expected;
  };
  const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const std::vector<Case> cases = {
      // The wanted style table first.
      {"Hello", true, false, "", "DejaVu Serif/10"},
      {"Hello", false, true, "", "DejaVu Sans/01"},
      // The wanted family beats the wanted style: bold asked, only Serif is bold.
      {"Hello", true, false, "DejaVu Sans", "DejaVu Sans/00"},
      {"Hello", false, true, "DejaVuSerif-Bold", "DejaVu Serif/00"},
      // Coverage beats both: Serif has no Hebrew.
      {hebrew, false, false, "DejaVu Serif", "DejaVu Sans/00"},
      {hebrew, true, false, "", "DejaVu Sans/00"},
      // A key contained in the slot's key, or a slot key contained in a longer wanted key.
      {"Hello", false, false, "serif", "DejaVu Serif/00"},
      {"Hello", false, false, "DejaVu Serif Condensed", "DejaVu Serif/00"},
      // A family nobody has falls through to coverage.
      {"Hello", false, false, "Nonexistent", ""},
      // Forced line breaks need no glyph; everything else does.
      {"one\ntwo\r\n", false, false, "DejaVu Serif", "DejaVu Serif/00"},
      {"\xE4\xB8\xAD", false, false, "", "none"},
      {"a\x80", false, false, "", "none"},  // a stray byte decodes to U+0000
      {"", false, false, "", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.family);
    const std::string chosen = choose(c.text, c.bold, c.italic, c.family);
    if (c.expected.empty()) {
      EXPECT_NE(chosen, "none");
    } else {
      EXPECT_EQ(chosen, c.expected);
    }
  }
}

}  // namespace
