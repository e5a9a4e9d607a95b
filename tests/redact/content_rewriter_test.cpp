#include "redact/content_rewriter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fonts/font_limits.h"

namespace {

using korvane::KorRedactZone;
using KorExtract::KorFormXObject;
using KorExtract::PageFormXObjectMap;

// Font F1: every code 0.5 em wide. Size 10 puts glyph i of a string at x 5i..5i+5, y -2..8.
struct Page {
  KorExtract::PageFontWidthMaps widths;
  KorExtract::PageFontCodeBytesMap code_bytes;
  KorExtract::PageFontCodespaceMap codespaces;
  KorExtract::PageFontVerticalMetricsMap vmetrics;
  std::shared_ptr<const PageFormXObjectMap> forms;
  korvane::KorRedactedForms form_copies;
  korvane::MarkedContentPropertyLists* property_lists = nullptr;

  Page() {
    widths["F1"] = std::make_shared<const KorExtract::FontWidthMap>(
        KorExtract::FontWidthMap{{-1, 0.5f}});
  }

  std::string rewrite(const std::string& content, const std::vector<KorRedactZone>& zones = {}) {
    return korvane::redact_content_stream(reinterpret_cast<const uint8_t*>(content.data()),
                                          content.size(),
                                          {korvane::kRedactIdentity, zones, widths, code_bytes,
                                           codespaces, vmetrics, forms.get(), 0, property_lists},
                                          form_copies);
  }
  // The content of the one copy of form obj.
  std::string form_text(int obj) const {
    std::vector<std::string> found;
    for (const auto& copy : form_copies.copies) {
      if (copy.original == obj) found.emplace_back(copy.content.begin(), copy.content.end());
    }
    if (found.size() > 1) return "<several>";
    return found.empty() ? "<none>" : found[0];
  }
};

KorFormXObject form(const std::string& content, int obj_id,
                    std::shared_ptr<const PageFormXObjectMap> nested = {}) {
  KorFormXObject f;
  f.content = std::make_shared<const std::vector<uint8_t>>(content.begin(), content.end());
  f.obj_id = obj_id;
  f.nested = std::move(nested);
  return f;
}

const KorRedactZone kEverything{-1e6f, -1e6f, 1e6f, 1e6f};

// A stream rewritten on a page of its own with the zones.
struct RewriteCase {
  const char* name;
  std::string input;
  std::vector<KorRedactZone> zones;
  std::string expected;
};

void expect_rewrites(const std::vector<RewriteCase>& cases) {
  for (const RewriteCase& c : cases) {
    Page page;
    EXPECT_EQ(page.rewrite(c.input, c.zones), c.expected) << c.name;
  }
}

TEST(ContentRewriter, CanonicalOutput) {
  expect_rewrites({
      {"nothing removed still canonical", "BT /F1 12 Tf 100 700 Td (Hello) Tj ET", {},
       "BT\n /F1 12 Tf\n 100 700 Td\n[<48656C6C6F>] TJ\nET\n"},
      {"all glyphs removed keeps the advance", "BT /F1 10 Tf (AB) Tj (C) Tj ET", {{0, 0, 9, 4}},
       "BT\n /F1 10 Tf\n[-1000] TJ\n[<43>] TJ\nET\n"},
      // Readers show text outside BT/ET with the text state as it stands, so it goes too.
      {"text outside BT/ET removed", "/F1 10 Tf (Hi) Tj", {kEverything},
       " /F1 10 Tf\n[-1000] TJ\n"},
      {"stray operands vanish", "1 2 BT 3 T* 4 ET 5", {}, "BT\nT*\nET\n"},
      {"single quote", "BT /F1 10 Tf 12 TL (AB) ' ET", {{0, -13, 4, -11}},
       "BT\n /F1 10 Tf\n 12 TL\nT*\n[-500 <42>] TJ\nET\n"},
      {"double quote", "BT /F1 10 Tf 1 0.5 (AB) \" ET", {},
       "BT\n /F1 10 Tf\n 1 Tw\n 0.5 Tc\nT*\n[<4142>] TJ\nET\n"},
      {"double quote with a name for a number", "BT /F1 10 Tf /X 2 (A) \" ET", {},
       "BT\n /F1 10 Tf\n 0 Tw\n 2 Tc\nT*\n[<41>] TJ\nET\n"},
      {"short double quote written", "BT 2 (A) \" ET", {}, "BT\n 2<41> \"\nET\n"},
      // The number moves B to x 10..15.
      {"TJ numbers kept and names dropped", "BT /F1 10 Tf [(A) -500 /N (B)] TJ ET",
       {{11, 0, 14, 4}}, "BT\n /F1 10 Tf\n[<41> -500 -500] TJ\nET\n"},
      {"TJ not an array", "BT (A) TJ ET", {}, "BT\n<41> TJ\nET\n"},
      {"empty string writes nothing", "BT () Tj [] TJ ET", {}, "BT\nET\n"},
      {"unbalanced Q", "Q q Q", {}, " Q\n q\n Q\n"},
      {"stray delimiters dropped", "q ) ] } Q", {}, " q\n Q\n"},
      {"numbers through single precision", "0.1 612.3 1e5 d0", {},
       " 0.100000001 612.299987793 1 e5\n d0\n"},
      // The CTM of cm and the q/Q stack place the glyphs.
      {"cm moves the glyph into the zone", "q 1 0 0 1 100 0 cm BT /F1 10 Tf (A) Tj ET Q "
       "BT /F1 10 Tf (A) Tj ET", {{101, 0, 104, 4}},
       " q\n 1 0 0 1 100 0 cm\nBT\n /F1 10 Tf\n[-500] TJ\nET\n Q\nBT\n /F1 10 Tf\n[<41>] TJ\nET\n"},
      {"Tm, Td, TD, T* and TL", "BT /F1 10 Tf 1 0 0 1 50 50 Tm 0 -20 TD T* (A) Tj ET",
       {{51, 11, 54, 14}}, "BT\n /F1 10 Tf\n 1 0 0 1 50 50 Tm\n 0 -20 TD\nT*\n[-500] TJ\nET\n"},
      {"spacing, scale and rise", "BT /F1 10 Tf 2 Tc 3 Tw 50 Tz 100 Ts (A A) Tj ET",
       {{9, 101, 10, 104}}, "BT\n /F1 10 Tf\n 2 Tc\n 3 Tw\n 50 Tz\n 100 Ts\n[<4120> -700] TJ\nET\n"},
  });
}

// A number single precision cannot hold is written back as the source wrote it (as 0 it would
// bring glyphs from far off onto the page), and a glyph it places out of reach is neither hit
// nor moved.
TEST(ContentRewriter, NumbersBeyondSinglePrecision) {
  const std::string huge = "1" + std::string(40, '0');
  const std::string far = "999999939489602493962365435904";  // the largest number written
  expect_rewrites({
      {"Td", "BT /F1 10 Tf -" + huge + " 0 Td (A) Tj ET", {kEverything},
       "BT\n /F1 10 Tf\n -" + huge + " 0 Td\n[<41>] TJ\nET\n"},
      {"cm, restored by Q", "q " + huge + " 0 0 1 0 0 cm BT /F1 10 Tf (A) Tj ET Q BT (B) Tj ET",
       {kEverything},
       " q\n " + huge + " 0 0 1 0 0 cm\nBT\n /F1 10 Tf\n[<41>] TJ\nET\n Q\nBT\n[-500] TJ\nET\n"},
      {"Tm", "BT /F1 10 Tf 1 0 0 1 0 " + huge + " Tm (A) Tj ET", {kEverything},
       "BT\n /F1 10 Tf\n 1 0 0 1 0 " + huge + " Tm\n[<41>] TJ\nET\n"},
      {"TJ number", "BT /F1 10 Tf [(A) -" + huge + " (B)] TJ ET", {kEverything},
       "BT\n /F1 10 Tf\n[-500 -" + huge + " <42>] TJ\nET\n"},
      {"double quote", "BT /F1 10 Tf " + huge + " -" + huge + " (A) \" ET", {},
       "BT\n /F1 10 Tf\n " + huge + " Tw\n -" + huge + " Tc\nT*\n[<41>] TJ\nET\n"},
      // A's advance takes B out of reach: the adjustment for A keeps it there.
      {"removed glyph with an endless advance", "BT /F1 10 Tf " + huge + " Tc (AB) Tj ET",
       {{1, 0, 4, 4}}, "BT\n /F1 10 Tf\n " + huge + " Tc\n[-" + far + " <42>] TJ\nET\n"},
  });
}

// The replacement text of a marked-content sequence would give removed glyphs back: it goes
// when the sequence loses a glyph, and stays when nothing inside it is removed.
TEST(ContentRewriter, ActualTextOfRemovedGlyphsGoes) {
  const struct {
    const char* name;
    std::string input;
    std::vector<KorRedactZone> zones;
    std::string expected;
  } cases[] = {
      {"removed", "BT /F1 10 Tf /Span <</ActualText (AB) /MCID 3>> BDC (AB) Tj EMC ET",
       {kEverything}, "BT\n /F1 10 Tf\n /Span << /MCID 3>> BDC\n[-1000] TJ\n EMC\nET\n"},
      {"kept", "BT /F1 10 Tf /Span <</ActualText (AB)>> BDC (AB) Tj EMC ET", {},
       "BT\n /F1 10 Tf\n /Span <</ActualText (AB)>> BDC\n[<4142>] TJ\n EMC\nET\n"},
      {"outer sequence of a removal", "/P <</ActualText <FEFF0041> /Lang (en)>> BDC /Span BMC "
       "BT /F1 10 Tf (A) Tj ET EMC EMC", {kEverything},
       " /P << /Lang (en)>> BDC\n /Span BMC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n EMC\n"},
      {"removal after the sequence", "/Span <</ActualText (x)>> BDC EMC BT /F1 10 Tf (A) Tj ET",
       {kEverything}, " /Span <</ActualText (x)>> BDC\n EMC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n"},
      {"alternate and expansion text, a reference as value",
       "/Span <</Alt (x) /Lang (en) /E <41> /ActualText 12 0 R /MCID 2>> BDC "
       "BT /F1 10 Tf (A) Tj ET EMC", {kEverything},
       " /Span << /Lang (en)   /MCID 2>> BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n"},
      {"keys only as values or nested stay", "/Span <</S /Alt /D <</E (y)>> /Alt (x)>> BDC "
       "BT /F1 10 Tf (A) Tj ET EMC", {kEverything},
       " /Span <</S /Alt /D <</E (y)>> >> BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n"},
  };
  for (const auto& c : cases) {
    Page page;
    EXPECT_EQ(page.rewrite(c.input, c.zones), c.expected) << c.name;
  }
  // A glyph removed inside a form drawn within the sequence counts as well.
  Page page;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["F"] = form("BT /F1 10 Tf (A) Tj ET", 4);
  page.forms = forms;
  EXPECT_EQ(page.rewrite("/Span <</ActualText (A)>> BDC /F Do EMC", {kEverything}),
            " /Span <<>> BDC\n /KvRedacted0 Do\n EMC\n");
}

// Property lists by resource name, as the page and its forms would give them.
struct FakePropertyLists : korvane::MarkedContentPropertyLists {
  std::map<std::pair<int, std::string>, std::optional<std::string>> entries;
  std::optional<std::string> property_list(int form_id, const std::string& name) override {
    auto it = entries.find({form_id, name});
    if (it != entries.end()) return it->second;
    // A form not listed has no resources of its own; the page has every name not listed.
    if (form_id != 0) return std::nullopt;
    return std::string();
  }
};

// A named property list is shared with whatever else names it: a sequence that loses glyphs
// gets an inline copy without its replacement text, and the resource is left alone.
TEST(ContentRewriter, NamedPropertyListsLoseReplacementTextInline) {
  FakePropertyLists lists;
  lists.entries[{0, "P1"}] = "<</ActualText (AB) /MCID 3>>";
  lists.entries[{0, "P2"}] = "<</MCID 4>>";
  lists.entries[{0, "P3"}] = "<< /Alt (x)\n/E 9 0 R /Lang (en) >>";
  const struct {
    const char* name;
    std::string input;
    std::vector<KorRedactZone> zones;
    std::string expected;
  } cases[] = {
      {"removed", "/Span /P1 BDC BT /F1 10 Tf (AB) Tj ET EMC", {kEverything},
       " /Span << /MCID 3>> BDC\nBT\n /F1 10 Tf\n[-1000] TJ\nET\n EMC\n"},
      {"kept", "/Span /P1 BDC BT /F1 10 Tf (AB) Tj ET EMC", {},
       " /Span /P1 BDC\nBT\n /F1 10 Tf\n[<4142>] TJ\nET\n EMC\n"},
      {"alternate and expansion text", "/Span /P3 BDC BT /F1 10 Tf (A) Tj ET EMC", {kEverything},
       " /Span << \n /Lang (en) >> BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n"},
      {"no replacement text", "/Span /P2 BDC BT /F1 10 Tf (A) Tj ET EMC", {kEverything},
       " /Span /P2 BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n"},
      {"unknown name", "/Span /P9 BDC BT /F1 10 Tf (A) Tj ET EMC", {kEverything},
       " /Span /P9 BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n"},
      {"optional content keeps its group", "/OC /P1 BDC BT /F1 10 Tf (A) Tj ET EMC",
       {kEverything}, " /OC /P1 BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n"},
      {"outer sequence of a removal", "/Span /P1 BDC /Span /P2 BDC BT /F1 10 Tf (A) Tj ET EMC EMC",
       {kEverything},
       " /Span << /MCID 3>> BDC\n /Span /P2 BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n EMC\n"},
  };
  for (const auto& c : cases) {
    Page page;
    page.property_lists = &lists;
    EXPECT_EQ(page.rewrite(c.input, c.zones), c.expected) << c.name;
  }

  // Inside forms the name is looked up in the form's own resources; a form without resources
  // of its own runs with those of what draws it.
  lists.entries[{4, "P1"}] = "<</ActualText (form) /MCID 7>>";
  lists.entries[{6, "P1"}] = "";  // own resources without the name
  const std::string inner = "/Span /P1 BDC BT /F1 10 Tf (A) Tj ET EMC";
  auto nested = std::make_shared<PageFormXObjectMap>();
  (*nested)["G"] = form(inner, 5);
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["Own"] = form(inner, 4);
  (*forms)["Inherits"] = form("/H Do", 8, nested);
  (*forms)["Lacks"] = form(inner, 6);
  Page page;
  page.property_lists = &lists;
  page.forms = forms;
  page.rewrite("/Own Do /Inherits Do /Lacks Do", {kEverything});
  const std::string rest = " BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n EMC\n";
  EXPECT_EQ(page.form_text(4), " /Span << /MCID 7>>" + rest);
  EXPECT_EQ(page.form_text(6), " /Span /P1" + rest);
  (*nested)["H"] = form(inner, 5);
  Page nested_page;
  nested_page.property_lists = &lists;
  nested_page.forms = forms;
  nested_page.rewrite("/Inherits Do", {kEverything});
  EXPECT_EQ(nested_page.form_text(5), " /Span << /MCID 3>>" + rest);

  // A large list named by many sequences that lose glyphs would multiply its size, and one
  // named under many names would be read as often.
  const std::string pad = " /Pad (" + std::string(size_t(1) << 18, 'x') + ")>>";
  lists.entries[{0, "Big"}] = "<</ActualText (A)" + pad;
  std::string many, names;
  for (int i = 0; i < 70; ++i) {
    many += "/Span /Big BDC BT /F1 10 Tf (A) Tj ET EMC ";
    const std::string name = "N" + std::to_string(i);
    lists.entries[{0, name}] = "<<" + pad;
    names += "/Span /" + name + " BDC BT /F1 10 Tf (A) Tj ET EMC ";
  }
  Page big;
  big.property_lists = &lists;
  EXPECT_THROW(big.rewrite(many, {kEverything}), std::runtime_error);
  EXPECT_NO_THROW(big.rewrite(many.substr(0, many.size() / 2), {kEverything}));
  EXPECT_THROW(big.rewrite(names, {kEverything}), std::runtime_error);
}

// Glyphs shown in render modes 4 to 7 clip what is painted after ET to their outlines. With
// every such glyph of a text object removed an empty clip takes their place, never no clip.
TEST(ContentRewriter, ClippingTextKeepsItsClip) {
  const KorRedactZone over_a{1, 0, 2, 5};  // glyph A of "AB" only
  const std::string fill = "1 0 0 rg 0 0 9 9 re f";
  const std::string filled = " 1 0 0 rg\n 0 0 9 9 re\n f\n";
  const std::string empty_clip = "0 0 m h W n\n";
  const struct {
    const char* name;
    std::string input;
    KorRedactZone zone;
    std::string expected;
  } cases[] = {
      {"mode 7 all removed", "BT /F1 10 Tf 7 Tr (AB) Tj ET " + fill, kEverything,
       "BT\n /F1 10 Tf\n 7 Tr\n[-1000] TJ\nET\n" + empty_clip + filled},
      {"mode 4 all removed", "BT /F1 10 Tf 4 Tr [(A) 10 (B)] TJ ET " + fill, kEverything,
       "BT\n /F1 10 Tf\n 4 Tr\n[-500 10 -500] TJ\nET\n" + empty_clip + filled},
      {"mode 5 all removed", "5 Tr BT /F1 10 Tf (AB) Tj ET " + fill, kEverything,
       " 5 Tr\nBT\n /F1 10 Tf\n[-1000] TJ\nET\n" + empty_clip + filled},
      {"mode 6 all removed", "BT 6 Tr /F1 10 Tf (AB) Tj ET " + fill, kEverything,
       "BT\n 6 Tr\n /F1 10 Tf\n[-1000] TJ\nET\n" + empty_clip + filled},
      {"some clipping glyphs kept", "BT /F1 10 Tf 7 Tr (AB) Tj ET " + fill, over_a,
       "BT\n /F1 10 Tf\n 7 Tr\n[-500 <42>] TJ\nET\n" + filled},
      {"clipping glyph kept in another show", "BT /F1 10 Tf 7 Tr (A) Tj (B) Tj ET", over_a,
       "BT\n /F1 10 Tf\n 7 Tr\n[-500] TJ\n[<42>] TJ\nET\n"},
      {"only a painted glyph kept", "BT /F1 10 Tf 7 Tr (A) Tj 0 Tr (B) Tj ET", over_a,
       "BT\n /F1 10 Tf\n 7 Tr\n[-500] TJ\n 0 Tr\n[<42>] TJ\nET\n" + empty_clip},
      {"painting modes", "BT /F1 10 Tf 3 Tr (AB) Tj ET", kEverything,
       "BT\n /F1 10 Tf\n 3 Tr\n[-1000] TJ\nET\n"},
      {"nothing removed", "BT /F1 10 Tf 7 Tr (AB) Tj ET", KorRedactZone{100, 100, 200, 200},
       "BT\n /F1 10 Tf\n 7 Tr\n[<4142>] TJ\nET\n"},
      {"the next text object starts afresh", "BT /F1 10 Tf 7 Tr (A) Tj ET BT 0 Tr (A) Tj ET",
       over_a, "BT\n /F1 10 Tf\n 7 Tr\n[-500] TJ\nET\n" + empty_clip +
       "BT\n 0 Tr\n[-500] TJ\nET\n"},
      {"a BT inside the text object", "BT /F1 10 Tf 7 Tr 20 0 Td (B) Tj BT (A) Tj ET", over_a,
       "BT\n /F1 10 Tf\n 7 Tr\n 20 0 Td\n[<42>] TJ\nBT\n[-500] TJ\nET\n"},
      {"mode restored by Q", "7 Tr q 0 Tr Q BT /F1 10 Tf (A) Tj ET", kEverything,
       " 7 Tr\n q\n 0 Tr\n Q\nBT\n /F1 10 Tf\n[-500] TJ\nET\n" + empty_clip},
      {"mode out of range", "BT /F1 10 Tf 9 Tr (A) Tj ET", kEverything,
       "BT\n /F1 10 Tf\n 9 Tr\n[-500] TJ\nET\n"},
  };
  for (const auto& c : cases) {
    Page page;
    EXPECT_EQ(page.rewrite(c.input, {c.zone}), c.expected) << c.name;
  }
}

TEST(ContentRewriter, InlineImagesAreCopiedWhole) {
  const struct {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "q BI /W 1 /H 1 ID a EI Q", " q\n BI /W 1 /H 1 ID a EI\n Q\n"},
      {"EI inside the data without space before", "BI ID xEI\n\x80 EI Q",
       "BI ID xEI\n\x80 EI\n Q\n"},
      {"EI followed by binary", "BI ID a EI\x01 b EI Q", "BI ID a EI\x01 b EI\n Q\n"},
      {"EI running into a letter", "BI /F /A85 ID 9j\r\nEIq9*~>\r\nEI Q",
       "BI /F /A85 ID 9j\r\nEIq9*~>\r\nEI\n Q\n"},
      {"EI at the very end", "BI /F /AHx ID 4142EI", "BI /F /AHx ID 4142EI\n"},
      {"ID inside a name is not ID", "BI /ID 1 ID z EI Q", "BI /ID 1 ID z EI\n Q\n"},
      {"no EI runs to the end", "BI ID abc", "BI ID abc\n"},
      {"comment before ID", "BI % ID here\nID  EI Q", "BI % ID here\nID  EI\n Q\n"},
      // The data is passed over by its size: "EI" and a string inside it are pixels.
      {"EI inside unfiltered data", "BI /W 6 /H 1 /BPC 8 /CS /G ID  EI(x EI BT",
       "BI /W 6 /H 1 /BPC 8 /CS /G ID  EI(x EI\nBT\n"},
      // A token written after EI is separated from it.
      {"EI followed by BT", "BI /W 1 /H 1 /BPC 8 /CS /G ID AEI BT ET T* [(a)] TJ",
       "BI /W 1 /H 1 /BPC 8 /CS /G ID AEI\nBT\nET\nT*\n[-500] TJ\n"},
      {"operands before BI dropped", "1 2 BI ID x EI", " BI ID x EI\n"},
  };
  for (const auto& c : cases) {
    Page page;
    EXPECT_EQ(page.rewrite(c.input, {kEverything}), c.expected) << c.name;
  }
}

// Each placement of a form loses only the glyphs under zones where it is drawn: one that loses
// glyphs draws a copy under a new name, placements with the same removals share it, and one
// outside every zone keeps drawing the original.
TEST(ContentRewriter, FormPlacementsDrawTheirOwnCopies) {
  Page page;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["Fm1"] = form("BT /F1 10 Tf (AB) Tj ET", 10);
  (*forms)["Fm0"] = form("BT /F1 10 Tf (AB) Tj ET", 0);
  page.forms = forms;
  // B of the first placement (at x 105..110), A of the second (x 0..5), nothing of the third
  // (x 300..310), B again of the fourth.
  const std::string out = page.rewrite(
      "q 1 0 0 1 100 0 cm /Fm1 Do Q /Fm1 Do q 1 0 0 1 300 0 cm /Fm1 Do Q "
      "q 1 0 0 1 100 0 cm /Fm1 Do Q /Fm0 Do",
      {{106, 0, 109, 4}, {1, 0, 4, 4}});
  EXPECT_EQ(out,
            " q\n 1 0 0 1 100 0 cm\n /KvRedacted0 Do\n Q\n /KvRedacted1 Do\n q\n"
            " 1 0 0 1 300 0 cm\n /Fm1 Do\n Q\n q\n 1 0 0 1 100 0 cm\n /KvRedacted0 Do\n Q\n"
            " /Fm0 Do\n");
  ASSERT_EQ(page.form_copies.copies.size(), 2u);  // object number 0 is never copied
  const auto text = [&](size_t i) {
    const auto& c = page.form_copies.copies[i].content;
    return std::string(c.begin(), c.end());
  };
  EXPECT_EQ(text(0), "BT\n /F1 10 Tf\n[<41> -500] TJ\nET\n");
  EXPECT_EQ(text(1), "BT\n /F1 10 Tf\n[-500 <42>] TJ\nET\n");
  EXPECT_EQ(page.form_copies.kept, (std::set<int>{10}));
  EXPECT_EQ(page.form_copies.top_draws,
            (korvane::KorRedactDrawnCopies{{"KvRedacted0", 0}, {"KvRedacted1", 1}}));
}

// The form's own font maps win over the page's for the same name, and its /Matrix places it.
TEST(ContentRewriter, FormResourcesAndMatrix) {
  Page page;
  KorFormXObject f = form("BT /F1 10 Tf (AB) Tj ET", 7);
  f.font_widths = std::make_shared<const KorExtract::PageFontWidthMaps>(
      KorExtract::PageFontWidthMaps{{"F1", std::make_shared<const KorExtract::FontWidthMap>(
                                               KorExtract::FontWidthMap{{-1, 1.0f}})}});
  f.matrix[4] = 200;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["X"] = f;
  page.forms = forms;
  // With 1 em widths B is at x 210..220.
  page.rewrite("/X Do", {{212, 0, 218, 4}});
  EXPECT_EQ(page.form_text(7), "BT\n /F1 10 Tf\n[<41> -1000] TJ\nET\n");
}

// A name a form's maps lack is looked up in the streams that drew it, nearest first; the page's
// own font, restored by Q, is untouched by what the forms select.
TEST(ContentRewriter, FormFontsFallBackOutward) {
  Page page;
  page.widths["F2"] = std::make_shared<const KorExtract::FontWidthMap>(
      KorExtract::FontWidthMap{{-1, 1.0f}});
  auto inner = std::make_shared<PageFormXObjectMap>();
  (*inner)["Y"] = form("BT /F1 10 Tf 100 0 Td (AB) Tj ET", 8);
  KorFormXObject x = form("BT /F2 10 Tf (AB) Tj ET /Y Do", 7, inner);
  x.font_widths = std::make_shared<const KorExtract::PageFontWidthMaps>(
      KorExtract::PageFontWidthMaps{{"F1", std::make_shared<const KorExtract::FontWidthMap>(
                                               KorExtract::FontWidthMap{{-1, 2.0f}})}});
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["X"] = x;
  page.forms = forms;
  // B at 10..20 in X (the page's 1 em F2), at 120..140 in Y (X's 2 em F1) and at 205..210 on
  // the page (its 0.5 em F1).
  const std::string out = page.rewrite(
      "BT /F1 10 Tf ET q BT /F2 10 Tf 0 50 Td (A) Tj ET Q /X Do BT 200 0 Td (AB) Tj ET",
      {{12, 0, 18, 4}, {122, 0, 138, 4}, {206, 0, 209, 4}});
  // X's copy draws Y's copy, which it names.
  EXPECT_EQ(page.form_text(7), "BT\n /F2 10 Tf\n[<41> -1000] TJ\nET\n /KvRedacted0 Do\n");
  EXPECT_EQ(page.form_copies.copies.at(1).draws, (korvane::KorRedactDrawnCopies{{"KvRedacted0", 0}}));
  EXPECT_EQ(page.form_text(8), "BT\n /F1 10 Tf\n 100 0 Td\n[<41> -2000] TJ\nET\n");
  EXPECT_EQ(out.substr(out.rfind("BT")), "BT\n 200 0 Td\n[<41> -500] TJ\nET\n");
}

// Forms are rewritten as deep as extraction reads them (32 levels below the page); a form
// drawn deeper fails the page rather than keep text no pass has seen.
TEST(ContentRewriter, NestedFormsAsDeepAsExtractionReads) {
  for (const int levels : {9, 32, 33}) {
    Page page;
    std::shared_ptr<const PageFormXObjectMap> inner;
    for (int level = levels; level >= 1; --level) {
      auto map = std::make_shared<PageFormXObjectMap>();
      const std::string next = level < levels ? " /L" + std::to_string(level + 1) + " Do" : "";
      (*map)["L" + std::to_string(level)] =
          form("BT /F1 10 Tf (A) Tj ET" + next, 100 + level, inner);
      inner = map;
    }
    page.forms = inner;
    if (levels > KorExtract::kMaxFormDepth) {
      EXPECT_THROW(page.rewrite("/L1 Do", {kEverything}), std::runtime_error) << levels;
      continue;
    }
    page.rewrite("/L1 Do", {kEverything});
    for (int level = 1; level <= levels; ++level) {
      EXPECT_NE(page.form_text(100 + level).find("[-500] TJ"), std::string::npos)
          << levels << " " << level;
    }
    EXPECT_TRUE(page.form_copies.kept.empty()) << levels;
  }
}

// A form drawn inside itself is not drawn again (nor by extraction): one copy, which still
// names the original.
TEST(ContentRewriter, SelfDrawingFormStops) {
  Page page;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["Me"] = form("BT /F1 10 Tf (A) Tj ET /Me Do", 5);
  // Outer draws Inner, which draws Outer.
  (*forms)["Outer"] = form("BT /F1 10 Tf (B) Tj ET /Inner Do", 6);
  (*forms)["Inner"] = form("BT /F1 10 Tf (C) Tj ET /Outer Do", 8);
  page.forms = forms;
  page.rewrite("/Me Do /Outer Do", {kEverything});
  EXPECT_EQ(page.form_text(5), "BT\n /F1 10 Tf\n[-500] TJ\nET\n /Me Do\n");
  EXPECT_EQ(page.form_text(8), "BT\n /F1 10 Tf\n[-500] TJ\nET\n /Outer Do\n");
  EXPECT_EQ(page.form_text(6), "BT\n /F1 10 Tf\n[-500] TJ\nET\n /KvRedacted1 Do\n");
  EXPECT_TRUE(page.form_copies.kept.empty());
}

// A form drawn again and again cannot multiply the work without end.
TEST(ContentRewriter, FormWorkIsBounded) {
  Page page;
  auto forms = std::make_shared<PageFormXObjectMap>();
  (*forms)["Big"] = form(std::string(size_t(1) << 20, ' ') + "q Q", 0);
  page.forms = forms;
  std::string content;
  for (int i = 0; i < 1100; ++i) content += "/Big Do ";
  EXPECT_THROW(page.rewrite(content), std::runtime_error);

  // Small forms that each draw the next one ten times: 10^8 placements within the depth.
  Page fan;
  std::shared_ptr<const PageFormXObjectMap> inner;
  for (int level = 8; level >= 1; --level) {
    auto map = std::make_shared<PageFormXObjectMap>();
    std::string draws;
    for (int i = 0; i < 10 && level < 8; ++i) draws += " /L" + std::to_string(level + 1) + " Do";
    (*map)["L" + std::to_string(level)] = form("q" + draws + " Q", 200 + level, inner);
    inner = map;
  }
  fan.forms = inner;
  EXPECT_THROW(fan.rewrite("/L1 Do"), std::runtime_error);
}

}  // namespace
