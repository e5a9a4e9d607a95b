// Redaction checked against our own extraction: pages are rewritten with zones over some of
// their glyphs and extracted before and after. Every glyph clearly outside the zones must
// still be there with its text and origin; no glyph clearly inside one may remain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "fonts/display_matrix.h"
#include "fonts/glyph_ink_boxes.h"
#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "redact/redaction_update.h"
#include "redact/page_redaction.h"
#include "support/corpus.h"
#include "support/font_fixtures.h"
#include "support/requirements.h"

namespace {

using korvane::KorRedactZone;
using korvane::KorRedactZone_TopDown;

struct Glyph {
  int unicode = 0;
  float x = 0, y = 0;                 // origin
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // box of the quad
  float size = 0;
  std::string font;  // resource name
};

std::vector<Glyph> glyphs_of(std::shared_ptr<KorExtract::KorPdfDocument>& doc, int page) {
  std::vector<Glyph> out;
  const ExtractedPage p = extract_page(doc, page);
  for (const auto& block : p.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& c : line.chars) {
        if (c.synthetic || c.unicode == 32) continue;
        Glyph g{c.unicode, c.origin[0], c.origin[1], c.quad[0], c.quad[1], c.quad[0], c.quad[1]};
        for (int i = 0; i < 4; ++i) {
          g.x0 = std::min(g.x0, c.quad[2 * i]);
          g.x1 = std::max(g.x1, c.quad[2 * i]);
          g.y0 = std::min(g.y0, c.quad[2 * i + 1]);
          g.y1 = std::max(g.y1, c.quad[2 * i + 1]);
        }
        g.size = c.size;
        g.font = c.font;
        out.push_back(g);
      }
    }
  }
  return out;
}

// How far a zone reaches into the glyph's box shrunk by a tenth on each side: above 0 an
// overlap, below 0 a gap (the smaller of the two axes).
float reach(const Glyph& g, const KorRedactZone& z) {
  const float dx = (g.x1 - g.x0) / 10, dy = (g.y1 - g.y0) / 10;
  const float ox = std::min(z.x1, g.x1 - dx) - std::max(z.x0, g.x0 + dx);
  const float oy = std::min(z.y1, g.y1 - dy) - std::max(z.y0, g.y0 + dy);
  return std::min(ox, oy);
}

struct Tally {
  size_t kept = 0, removed = 0, borderline = 0, pages = 0, unsaveable = 0;
};

// Where the glyphs of a page font may put ink, in em around their origin: the union of the ink
// boxes of its first 256 codes, which the hit test reads as the font's program draws them.
std::map<std::string, KorExtract::Rect> font_ink_extents(KorExtract::KorPdfDocument& doc,
                                                         int page) {
  std::map<std::string, KorExtract::Rect> out;
  for (const auto& [name, font] : KorExtract::page_font_ink_boxes(doc, page)) {
    if (!font) continue;
    const auto block = font->block(0);
    KorExtract::Rect all{0, 0, 0, 0};
    for (const KorExtract::Rect& r : *block) {
      if (r.x0 > r.x1 || r.y0 > r.y1) continue;
      all = {std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
             std::max(all.y1, r.y1)};
    }
    out[name] = all;
  }
  return out;
}

// Whether a zone may meet the glyph's ink where it stands out of its box (a letter taller than
// its font's ascent, a large operator): within its font's ink extent at its origin, else a
// third of its size around the box.
bool ink_may_reach(const Glyph& g, const KorRedactZone& z,
                   const std::map<std::string, KorExtract::Rect>& extents) {
  const float out = g.size / 3;
  KorExtract::Rect reach{g.x0 - out, g.y0 - out, g.x1 + out, g.y1 + out};
  if (const auto it = extents.find(g.font); it != extents.end()) {
    const KorExtract::Rect& e = it->second;
    reach = {std::min(reach.x0, g.x + e.x0 * g.size), std::min(reach.y0, g.y + e.y0 * g.size),
             std::max(reach.x1, g.x + e.x1 * g.size), std::max(reach.y1, g.y + e.y1 * g.size)};
  }
  return std::min(z.x1, reach.x1) > std::max(z.x0, reach.x0) &&
         std::min(z.y1, reach.y1) > std::max(z.y0, reach.y0);
}

// Redacts the page with zones (user space), saves, reopens and compares. Borderline glyphs
// (within margin of a zone's edge, where our extraction's box and the hit test's box may
// differ by rounding) are counted but not judged; a glyph that goes because its ink may reach
// into a zone counts as borderline too.
void check_page(std::shared_ptr<KorExtract::KorPdfDocument>& doc, int page,
                const std::vector<KorRedactZone>& zones, const std::string& where, Tally& tally,
                float margin = 0.05f) {
  const std::vector<Glyph> before = glyphs_of(doc, page);
  const std::map<std::string, KorExtract::Rect> ink_extents = font_ink_extents(*doc, page);
  const KorExtract::PageGeometry geo = doc->get_page_geometry(page);
  std::vector<KorRedactZone_TopDown> top_down;
  for (const KorRedactZone& z : zones) {
    top_down.push_back({z.x0 - geo.media_box.x0, geo.media_box.y1 - z.y1,
                        z.x1 - geo.media_box.x0, geo.media_box.y1 - z.y0});
  }
  korvane::KorRedactedForms forms;
  const std::vector<uint8_t> content = korvane::KorvanE_RedactPage(*doc, page, top_down, forms,
                                                                    nullptr);
  ASSERT_FALSE(content.empty()) << where;
  const std::vector<uint8_t> saved =
      korvane::save_redaction_update(*doc, {{page, content}}, forms, {{page, forms.top_draws}});
  if (saved.empty()) {
    // A file the writers cannot update (no startxref, no root): nothing to compare.
    ++tally.unsaveable;
    return;
  }
  auto after_doc = KorExtract::KorPdfDocument::open_from_memory(saved);
  ASSERT_TRUE(after_doc) << where;
  const std::vector<Glyph> after = glyphs_of(after_doc, page);

  std::map<int, std::vector<std::pair<const Glyph*, bool>>> by_code;  // glyph, matched
  for (const Glyph& g : after) by_code[g.unicode].push_back({&g, false});
  size_t expected_after = 0, borderline = 0;
  for (const Glyph& g : before) {
    float best = -1e30f;
    for (const KorRedactZone& z : zones) best = std::max(best, reach(g, z));
    if (best > margin) {
      ++tally.removed;
      continue;
    }
    if (best > -margin) {
      ++borderline;
      continue;
    }
    ++expected_after;
    bool found = false;
    for (auto& [other, matched] : by_code[g.unicode]) {
      if (!matched && std::fabs(other->x - g.x) <= 0.01f && std::fabs(other->y - g.y) <= 0.01f) {
        matched = found = true;
        break;
      }
    }
    if (!found && std::any_of(zones.begin(), zones.end(), [&](const KorRedactZone& z) {
          return ink_may_reach(g, z, ink_extents);
        })) {
      --expected_after;
      ++borderline;
      continue;
    }
    EXPECT_TRUE(found) << where << ": kept U+" << std::hex << g.unicode << std::dec << " at "
                       << g.x << "," << g.y << " is gone or moved";
    if (found) ++tally.kept;
  }
  for (const Glyph& g : after) {
    for (const KorRedactZone& z : zones) {
      EXPECT_LE(reach(g, z), margin) << where << ": U+" << std::hex << g.unicode << std::dec
                                     << " at " << g.x << "," << g.y << " is still in a zone";
    }
  }
  // Nothing appears that was not there before.
  EXPECT_LE(after.size(), expected_after + borderline) << where;
  tally.borderline += borderline;
  ++tally.pages;
}

// A zone over the centres of glyphs [from, to) of the page as extracted, half a unit wider on
// each side so that it reaches into their boxes.
KorRedactZone zone_over(const std::vector<Glyph>& g, size_t from, size_t to) {
  KorRedactZone z{1e30f, 1e30f, -1e30f, -1e30f};
  for (size_t i = from; i < to && i < g.size(); ++i) {
    const float cx = (g[i].x0 + g[i].x1) / 2, cy = (g[i].y0 + g[i].y1) / 2;
    z = {std::min(z.x0, cx), std::min(z.y0, cy), std::max(z.x1, cx), std::max(z.y1, cy)};
  }
  return {z.x0 - 0.5f, z.y0 - 0.5f, z.x1 + 0.5f, z.y1 + 0.5f};
}

std::string widths_array() {
  std::string w = "[";
  for (int c = 32; c <= 126; ++c) w += std::to_string(400 + (c % 7) * 60) + " ";
  return w + "]";
}

struct Fixture {
  const char* name;
  std::string content;
  std::string page_extra = "";  // further page dictionary entries
  // The zones are repeated this far below (a form drawn twice loses the same glyphs at both
  // places, which then share one copy).
  float repeat_zones_dy = 0;
};

std::vector<korvane_test::FixtureObject> shared_objects(const std::string& form_content) {
  const std::string tounicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 beginbfrange <0020> <007E> <0020> endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  return {
      {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {11, "<< /Type /Font /Subtype /TrueType /BaseFont /Plain /FirstChar 32 /LastChar 126 "
           "/Widths " + widths_array() + " /Encoding /WinAnsiEncoding >>"},
      {12, "<< /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-H "
           "/DescendantFonts [13 0 R] /ToUnicode 14 0 R >>"},
      {13, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Wide /CIDSystemInfo << /Registry "
           "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [32 [300] 65 [600 650 "
           "700 750 800 550 500]] >>"},
      {14, "", true, tounicode},
      {15, "<< /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-V "
           "/DescendantFonts [16 0 R] /ToUnicode 14 0 R >>"},
      {16, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Wide /CIDSystemInfo << /Registry "
           "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /DW2 [880 -1000] "
           "/W2 [66 [-800 300 880] 68 68 -1200 500 900] >>"},
      {20, "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Matrix [1 0 0 1 30 40] "
           "/Resources << /Font << /F1 10 0 R /F3 12 0 R >> >>", true, form_content},
      {21, "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /XObject << /Inner 20 "
           "0 R >> >>", true, "q 0.5 0 0 0.5 100 100 cm /Inner Do Q BT /F1 9 Tf 5 5 Td (outer) Tj ET"},
  };
}

const char* kResources =
    "/MediaBox [0 0 600 800] /Resources << /Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 15 0 R >> "
    "/XObject << /X1 20 0 R /X2 21 0 R >> >> ";

std::vector<Fixture> fixtures() {
  return {
      {"simple font", "BT /F1 12 Tf 72 700 Td (Hello redaction world) Tj 0 -14 Td (Second line "
                      "of text) Tj ET"},
      {"widths array", "BT /F2 11 Tf 72 650 Td (Widths from the font dictionary) Tj ET"},
      {"type0 identity", "BT /F3 10 Tf 50 600 Td <0041004200430044004500200046004700410042> Tj ET"},
      {"TJ kerning", "BT /F1 14 Tf 60 500 Td [(Ke) -250 (rn) 120 (ing te) -80 (xt here)] TJ ET"},
      {"rise", "BT /F1 12 Tf 100 400 Td (low ) Tj 6 Ts (raised text) Tj -3 Ts (sunk) Tj ET"},
      {"character spacing", "BT /F2 10 Tf 2.5 Tc 80 300 Td (Spaced out letters) Tj ET"},
      {"word spacing", "BT /F1 10 Tf 6 Tw 80 280 Td (a b c d e f g h) Tj ET"},
      {"horizontal scaling", "BT /F1 12 Tf 150 Tz 40 260 Td (Wide scaled text) Tj ET"},
      {"rotated matrix", "BT /F1 12 Tf 0 1 -1 0 300 100 Tm (Rotated quarter turn) Tj ET"},
      {"scaled matrix", "BT /F1 1 Tf 18 0 0 24 50 720 Tm (Scaled by Tm) Tj ET"},
      {"skewed matrix", "BT /F2 12 Tf 1 0 0.3 1 70 180 Tm (Skewed letters) Tj ET"},
      {"cm scale", "q 1.5 0 0 0.75 20 30 cm BT /F1 12 Tf 40 100 Td (Under a scaled CTM) Tj ET Q"},
      {"text in a form", "q /X1 Do Q BT /F1 8 Tf 10 10 Td (page) Tj ET"},
      {"form drawn twice", "q /X1 Do Q q 1 0 0 1 0 -200 cm /X1 Do Q", "", -200},
      {"nested forms", "q 1 0 0 1 20 0 cm /X2 Do Q"},
      {"negative font size", "BT /F1 -12 Tf 1.5 Tc 2 Tw 300 300 Td (Upside down spaced) Tj ET"},
      {"quote operators", "BT /F1 10 Tf 14 TL 70 600 Td (first) Tj (second line) ' 3 1 (third "
                          "line here) \" ET"},
      {"TD and T*", "BT /F2 9 Tf 60 500 Td 0 -12 TD (one line) Tj T* (two line) Tj T* (three) Tj ET"},
      {"q Q nesting", "q 1 0 0 1 10 10 cm q 2 0 0 2 0 0 cm BT /F1 6 Tf 20 20 Td (doubled) Tj ET "
                      "Q BT /F1 12 Tf 20 100 Td (plain again) Tj ET Q"},
      {"type0 with spacing", "BT /F3 11 Tf 1 Tc 4 Tw 90 450 Td <00410020004200200043004400450020"
                             "0046> Tj ET"},
      {"type0 TJ rotated", "BT /F3 12 Tf 0.7071 0.7071 -0.7071 0.7071 200 200 Tm [<00410042> -300 "
                           "<0043004400450046> 150 <0047>] TJ ET"},
      {"hex and literal mixed", "BT /F1 12 Tf 50 350 Td <48656C6C6F> Tj ( again\\051 and \\(more\\))"
                                " Tj ET"},
      {"vertical writing", "BT /F4 12 Tf 300 700 Td <0041004200430044004500460047> Tj ET"},
      {"vertical TJ and spacing", "BT /F4 10 Tf 2 Tc 200 650 Td [<00410042> -400 <0043004400450046>"
                                  " 250 <0047>] TJ ET"},
      {"two content streams", "", "/Contents [30 0 R 31 0 R]"},
      {"several text objects", "BT /F1 10 Tf 50 760 Td (Top) Tj ET BT /F2 10 Tf 300 760 Td (right "
                               "side) Tj ET BT /F1 10 Tf 50 40 Td (bottom text) Tj ET"},
  };
}

TEST(RedactionDifferential, PagesBuiltInCode) {
  Tally tally;
  for (const Fixture& f : fixtures()) {
    const std::string form_content = "BT /F1 12 Tf 10 500 Td (Form text here) Tj /F3 10 Tf 0 -20 Td "
                                     "<004100420043> Tj ET";
    std::vector<korvane_test::FixtureObject> objects = shared_objects(form_content);
    std::string page = kResources + f.page_extra;
    if (f.page_extra.empty()) {
      objects.push_back({30, "", true, f.content, true});
      page += " /Contents 30 0 R";
    } else {
      objects.push_back({30, "", true, "BT /F1 12 Tf 100 100 Td (first stream) Tj ET", true});
      objects.push_back({31, "", true, "BT /F2 12 Tf 100 80 Td (second stream) Tj ET"});
    }
    auto doc = korvane_test::pages_doc({page}, objects);
    ASSERT_TRUE(doc) << f.name;
    const std::vector<Glyph> g = glyphs_of(doc, 0);
    ASSERT_GE(g.size(), 4u) << f.name;
    // One zone over a run in the first half, one over a single glyph near the end.
    std::vector<KorRedactZone> zones{zone_over(g, g.size() / 4, g.size() / 2),
                                     zone_over(g, g.size() - 2, g.size() - 1)};
    if (f.repeat_zones_dy != 0) {
      for (size_t i = 0, n = zones.size(); i < n; ++i) {
        KorRedactZone z = zones[i];
        z.y0 += f.repeat_zones_dy;
        z.y1 += f.repeat_zones_dy;
        zones.push_back(z);
      }
    }
    const size_t removed_before = tally.removed;
    check_page(doc, 0, zones, f.name, tally);
    EXPECT_GT(tally.removed, removed_before) << f.name << ": the zones removed nothing";
  }
  std::cout << "[ redaction ] built pages: " << tally.pages << ", glyphs kept in place "
            << tally.kept << ", removed " << tally.removed << ", borderline " << tally.borderline
            << "\n";
  EXPECT_GE(tally.pages, 20u);
  EXPECT_EQ(tally.unsaveable, 0u);
}

TEST(RedactionDifferential, RealFilesMiddleThird) {
  const std::vector<std::string> files = korvane_test::corpus_files("real");
  KORVANE_REQUIRE_INPUT(!files.empty(), "the real-file corpus");
  Tally tally;
  size_t text_pages = 0;
  for (const std::string& path : files) {
    auto doc = KorExtract::KorPdfDocument::open(path);
    if (!doc || doc->encrypted) continue;
    for (int page = 0; page < static_cast<int>(doc->count_pages()); ++page) {
      if (doc->page_ids.empty()) break;  // pages without a page tree are not saved
      if (glyphs_of(doc, page).empty()) continue;
      ++text_pages;
      const KorExtract::Rect m = doc->get_page_geometry(page).media_box;
      const float y0 = std::min(m.y0, m.y1), h = std::fabs(m.y1 - m.y0);
      const KorRedactZone zone{std::min(m.x0, m.x1) - 1e4f, y0 + h / 3,
                               std::max(m.x0, m.x1) + 1e4f, y0 + 2 * h / 3};
      check_page(doc, page, {zone}, path + " page " + std::to_string(page), tally);
    }
  }
  std::cout << "[ redaction ] real files: " << files.size() << ", text pages " << text_pages
            << ", glyphs kept in place " << tally.kept << ", removed " << tally.removed
            << ", borderline " << tally.borderline << ", pages the writers cannot update "
            << tally.unsaveable << "\n";
  EXPECT_GT(text_pages, 0u);
}

// Extraction keeps a glyph on the page by the rule that redaction removes it by: a zone over
// the whole visible page leaves no page text, wherever the glyphs stand at its edges and
// whichever way they turn.
TEST(RedactionDifferential, WholePageZoneLeavesNoPageText) {
  std::string content = "BT /F1 12 Tf ";
  const char* placements[] = {
      "1 0 0 1 100 791",   "1 0 0 1 100 793",    "1 0 0 1 150 -7",   "1 0 0 1 200 -8",
      "1 0 0 1 -8 400",    "1 0 0 1 -9 380",     "1 0 0 1 596 400",  "1 0 0 1 598 380",
      "1 0 0 -1 100 3",    "1 0 0 -1 150 -2",    "1 0 0 -1 100 801", "0 1 -1 0 2 300",
      "0 1 -1 0 -1 200",   "0 -1 1 0 590 300",   "0.7 0.7 -0.7 0.7 -3 780",
      "0.7 -0.7 0.7 0.7 605 5",
  };
  for (const char* p : placements) content += std::string(p) + " Tm (Wg) Tj ";
  content += "ET";
  // The second page shows the same placements at the edges of its crop box.
  const std::pair<std::string, std::string> pages[] = {
      {"/MediaBox [0 0 612 792]", content},
      {"/MediaBox [0 0 612 792] /CropBox [20 30 590 770]",
       "q 0.93137 0 0 0.93434 20 30 cm " + content + " Q"},
  };
  for (const auto& [boxes, page_content] : pages) {
    auto doc = korvane_test::pages_doc(
        {boxes + " /Resources << /Font << /F1 10 0 R >> >> /Contents 30 0 R"},
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {30, "", true, page_content}});
    ASSERT_TRUE(doc);
    ASSERT_GE(glyphs_of(doc, 0).size(), 8u) << boxes;
    const KorExtract::PageGeometry geo = doc->get_page_geometry(0);
    const KorExtract::DisplayMatrix d = KorExtract::page_display_matrix(geo);
    const float display[6] = {d.a, d.b, d.c, d.d, d.e, d.f};
    const KorExtract::Rect visible = KorExtract::visible_box(geo);
    const KorRedactZone_TopDown page{0, 0, visible.x1 - visible.x0, visible.y1 - visible.y0};
    korvane::KorRedactedForms forms;
    const std::vector<uint8_t> redacted =
        korvane::KorvanE_RedactPage(*doc, 0, {page}, forms, display);
    const std::vector<uint8_t> saved =
        korvane::save_redaction_update(*doc, {{0, redacted}}, forms, {{0, forms.top_draws}});
    auto after = KorExtract::KorPdfDocument::open_from_memory(saved);
    ASSERT_TRUE(after) << boxes;
    for (const Glyph& g : glyphs_of(after, 0)) {
      ADD_FAILURE() << boxes << ": U+" << std::hex << g.unicode << std::dec << " at " << g.x
                    << "," << g.y << " is page text after the whole page went";
    }
  }
}

}  // namespace
