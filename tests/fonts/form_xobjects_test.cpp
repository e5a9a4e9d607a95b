#include "fonts/form_xobjects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "fonts/font_limits.h"
#include "support/font_fixtures.h"
#include "support/heap_bytes.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;
using FormMap = std::shared_ptr<const PageFormXObjectMap>;

FixtureObject form(int num, const std::string& entries, const std::string& content = "BT ET") {
  return {num, "/Type /XObject /Subtype /Form " + entries, true, content};
}

const KorFormXObject& entry(const FormMap& map, const std::string& name) {
  static const KorFormXObject none;
  EXPECT_TRUE(map);
  if (!map) return none;
  const auto it = map->find(name);
  EXPECT_NE(it, map->end()) << name;
  return it == map->end() ? none : it->second;
}

// Forms over the whole tree, and the names of forms being drawn already.
size_t count_entries(const PageFormXObjectMap& map) {
  size_t n = map.size();
  for (const auto& kv : map) {
    EXPECT_TRUE(kv.second.nested);
    if (kv.second.nested) n += count_entries(*kv.second.nested);
    if (kv.second.forms_drawn_again) n += kv.second.forms_drawn_again->size();
  }
  return n;
}

TEST(FormXObjects, EntriesOfOnePage) {
  auto doc = korvane_test::pages_doc(
      {"/Resources << /XObject << /Im 10 0 R /Fm 11 0 R /Twice 11 0 R /Raw 12 0 R "
       "/Short 13 0 R /Gone 99 0 R /Empty 14 0 R >> >>"},
      {{10, "/Type /XObject /Subtype /Image /Width 1 /Height 1", true, "x"},
       form(11, "/BBox [0 0 612 792] /Matrix [0 1 -1 0 100 0]"),
       form(12, "/Filter /DCTDecode /BBox 20 0 R", "q Q"),
       {20, "[1 2 3 4]"},
       form(13, "/BBox [0 0 612] /Matrix [1 2 3]"),
       {14, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>"}});
  const FormMap map = doc->get_page_form_xobject_map(0);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 4u);  // Fm, Twice, Raw, Short; no image, no stream, no object
  EXPECT_EQ(doc->object_cache.count(10), 0u);  // the image's data was never read
  const KorFormXObject& fm = entry(map, "Fm");
  EXPECT_EQ(fm.obj_id, 11);
  ASSERT_TRUE(fm.content);
  EXPECT_EQ(std::string(fm.content->begin(), fm.content->end()), "BT ET");
  EXPECT_TRUE(fm.has_bbox);
  EXPECT_EQ(std::vector<float>(fm.bbox, fm.bbox + 4), (std::vector<float>{0, 0, 612, 792}));
  EXPECT_EQ(std::vector<float>(fm.matrix, fm.matrix + 6),
            (std::vector<float>{0, 1, -1, 0, 100, 0}));
  ASSERT_TRUE(fm.nested);
  // The same object under two names: one decode, shared.
  EXPECT_EQ(entry(map, "Twice").content.get(), fm.content.get());
  // An undecodable filter keeps the stored bytes; a box by reference is read.
  const KorFormXObject& raw = entry(map, "Raw");
  EXPECT_EQ(std::string(raw.content->begin(), raw.content->end()), "q Q");
  EXPECT_TRUE(raw.has_bbox);
  const KorFormXObject& shorter = entry(map, "Short");
  EXPECT_FALSE(shorter.has_bbox);
  EXPECT_EQ(std::vector<float>(shorter.matrix, shorter.matrix + 6),
            (std::vector<float>{1, 0, 0, 1, 0, 0}));
  // Asked again: the same map.
  EXPECT_EQ(doc->get_page_form_xobject_map(0).get(), map.get());
  for (const int bad : {-1, 1}) {
    const FormMap none = doc->get_page_form_xobject_map(bad);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
}

// A private dictionary's own /Subtype, earlier in the text, is not the form's.
TEST(FormXObjects, OwnSubtypeDecides) {
  auto doc = korvane_test::pages_doc(
      {"/Resources << /XObject << /Fm 11 0 R >> >>"},
      {{11, "/Type /XObject /PieceInfo << /App << /Private << /Subtype /Data >> >> >> "
            "/Subtype /Form /BBox [0 0 1 1]", true, "BT ET"}});
  const FormMap map = doc->get_page_form_xobject_map(0);
  ASSERT_TRUE(map);
  EXPECT_EQ(entry(map, "Fm").obj_id, 11);
}

// The dictionary before "stream" decides without the data only when its strings close in it:
// a string that runs on into the data hides a /Subtype that the object's body shows.
TEST(FormXObjects, StringRunningIntoTheDataDefersToTheBody) {
  const std::string data = std::string(1100, 'a') + ") /Subtype /Form >>";
  auto doc = korvane_test::pages_doc({"/Resources << /XObject << /Fm 10 0 R >> >>"},
                                     {{10, "/A (x", true, data}});
  const FormMap map = doc->get_page_form_xobject_map(0);
  ASSERT_TRUE(map);
  EXPECT_EQ(entry(map, "Fm").obj_id, 10);
}

TEST(FormXObjects, FontsOfFormsAndPages) {
  const std::string page_font = "<< /Subtype /TrueType /BaseFont /Arial-Italic /ToUnicode 30 0 R >>";
  const std::string cmap =
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange\n"
      "2 beginbfchar <41> <0092> <42> <0043> endbfchar endcmap";
  auto doc = korvane_test::pages_doc(
      {"/Resources << /Font << /F1 20 0 R /F2 22 0 R >> /XObject << /Own 11 0 R /Bare 12 0 R >> "
       "/ColorSpace << /CS0 /DeviceGray >> >>"},
      {{20, page_font},
       {21, "<< /Subtype /TrueType /BaseFont /ABCDEF+Arial-Italic /ToUnicode 30 0 R "
            "/Widths [500 600] /FontDescriptor << /Flags 64 /Ascent 900 >> >>"},
       {22, "<< /Subtype /Type1 /BaseFont /Courier >>"},
       {30, "", true, cmap},
       form(11, "/Resources << /Font << /F1 21 0 R >> /ColorSpace << /CS0 /DeviceCMYK >> >>"),
       form(12, "")});
  const PageFontUnicodeMaps page_unicode = doc->get_page_font_unicode_map(0);
  const PageFontVerticalMetricsMap page_vm = doc->get_page_font_vertical_metrics_map(0);
  const FormMap map = doc->get_page_form_xobject_map(0);
  const KorFormXObject& own = entry(map, "Own");

  // F1 inside the form is the form's font, with the values the page getters give that font,
  // kept in the same per-font caches.
  const KorFontVerticalMetrics& form_vm = own.font_vmetrics->at("F1");
  EXPECT_EQ(form_vm.font_name, "Arial-Italic");
  EXPECT_TRUE(form_vm.is_italic);
  EXPECT_FLOAT_EQ(form_vm.ascent, 0.9f);
  const CodeToUnicodeMap& form_u = *own.font_unicode->at("F1");
  EXPECT_EQ(form_u.at(0x41), std::vector<int>{0x2019});
  EXPECT_EQ(page_unicode.at("F1")->at(0x41), std::vector<int>{0x2019});
  EXPECT_EQ(own.font_unicode->at("F1"), doc->get_font_unicode_map_by_id(21));
  EXPECT_EQ(own.font_widths->at("F1"), derived_value_caches(*doc).font_width_cache.at(21));
  EXPECT_EQ(own.font_widths->at("F1")->count(-2), 1u);
  EXPECT_EQ(own.font_code_bytes->at("F1"), 1);
  EXPECT_EQ(own.font_codespaces->count("F1"), 0u);
  EXPECT_EQ(own.color_spaces->at("CS0").family, 3);
  // The page's other fonts run in the form with the page's values.
  EXPECT_EQ(own.font_unicode->at("F2").get(), doc->get_page_font_unicode_map(0).at("F2").get());
  EXPECT_EQ(own.font_vmetrics->at("F2").font_name, "Courier");

  // A form without resources runs with exactly the page's maps, and names the page's other
  // forms as nested ones, never itself.
  const KorFormXObject& bare = entry(map, "Bare");
  EXPECT_EQ(*bare.font_unicode, page_unicode);
  EXPECT_EQ(bare.font_vmetrics->at("F1").font_name, page_vm.at("F1").font_name);
  EXPECT_TRUE(bare.font_vmetrics->at("F1").is_italic);
  EXPECT_EQ(bare.color_spaces->at("CS0").family, 1);
  ASSERT_TRUE(bare.nested);
  EXPECT_EQ(bare.nested->count("Own"), 1u);
  EXPECT_EQ(bare.nested->count("Bare"), 0u);
}

// Font 21 is met on page 0 inside a form only and on page 1 directly. Whichever page comes
// first, and on however many threads, each page gets the same maps.
TEST(FormXObjects, ResultsDoNotDependOnPageOrder) {
  const std::vector<std::string> pages = {
      "/Resources << /Font << /F0 22 0 R >> /XObject << /Fm 11 0 R >> >>",
      "/Resources << /Font << /F1 21 0 R >> /XObject << /Fm 11 0 R >> >>"};
  const std::vector<FixtureObject> objects = {
      {21, "<< /Subtype /Type1 /BaseFont /ABCDEF+Times-BoldItalic /FirstChar 65 /LastChar 66 "
           "/Widths [0 -5] /FontDescriptor << /Flags 262144 >> >>"},
      {22, "<< /Subtype /Type1 /BaseFont /Courier >>"},
      form(11, "/Resources << /Font << /F1 21 0 R >> >>")};
  struct Maps {
    PageFontWidthMaps widths;
    PageFontVerticalMetricsMap vmetrics;
    FormMap forms;
  };
  auto run = [&](const std::vector<int>& order) {
    auto doc = korvane_test::pages_doc(pages, objects);
    std::vector<Maps> out(pages.size());
    for (const int page : order) {
      out[page].forms = doc->get_page_form_xobject_map(page);
      out[page].widths = doc->get_page_font_width_map(page);
      out[page].vmetrics = doc->get_page_font_vertical_metrics_map(page);
    }
    return out;
  };
  const std::vector<Maps> forward = run({0, 1});
  const std::vector<Maps> backward = run({1, 0});
  for (size_t page = 0; page < pages.size(); ++page) {
    ASSERT_EQ(forward[page].widths.size(), backward[page].widths.size());
    for (const auto& [name, widths] : forward[page].widths) {
      EXPECT_EQ(*widths, *backward[page].widths.at(name)) << page << " " << name;
    }
    for (const auto& [name, vm] : forward[page].vmetrics) {
      const KorFontVerticalMetrics& other = backward[page].vmetrics.at(name);
      EXPECT_EQ(vm.font_name, other.font_name) << page << " " << name;
      EXPECT_EQ(vm.is_bold, other.is_bold) << page << " " << name;
      EXPECT_EQ(vm.is_italic, other.is_italic) << page << " " << name;
    }
    const KorFormXObject& a = entry(forward[page].forms, "Fm");
    const KorFormXObject& b = entry(backward[page].forms, "Fm");
    EXPECT_EQ(*a.font_widths->at("F1"), *b.font_widths->at("F1")) << page;
    EXPECT_EQ(*a.font_unicode->at("F1"), *b.font_unicode->at("F1")) << page;
    EXPECT_EQ(a.font_vmetrics->at("F1").font_name, b.font_vmetrics->at("F1").font_name) << page;
  }
  // Page 1 uses the font itself: the page getters' values, also inside its form.
  const KorFontVerticalMetrics& direct = backward[1].vmetrics.at("F1");
  EXPECT_EQ(direct.font_name, "Times-BoldItalic");
  EXPECT_TRUE(direct.is_bold && direct.is_italic);
  EXPECT_EQ(entry(forward[1].forms, "Fm").font_vmetrics->at("F1").font_name, "Times-BoldItalic");
  EXPECT_EQ(forward[1].widths.at("F1")->count(-2), 1u);
  // Page 0 meets it only in the form: the same values.
  EXPECT_EQ(entry(backward[0].forms, "Fm").font_vmetrics->at("F1").font_name, "Times-BoldItalic");
}

TEST(FormXObjects, NestingAndCycles) {
  // A draws B, B draws A again; C has no resources and re-reads the page's.
  auto doc = korvane_test::pages_doc(
      {"/Resources << /XObject << /A 11 0 R >> >>"},
      {form(11, "/Resources << /XObject << /B 12 0 R >> >>"),
       form(12, "/Resources << /XObject << /A 11 0 R /Self 12 0 R >> >>")});
  const FormMap map = doc->get_page_form_xobject_map(0);
  const KorFormXObject& a = entry(map, "A");
  const KorFormXObject& b = entry(a.nested, "B");
  ASSERT_TRUE(b.nested);
  EXPECT_TRUE(b.nested->empty());
  // Left out as being drawn already, by name, so that a reader can tell them from names that
  // draw nothing.
  EXPECT_FALSE(a.forms_drawn_again);
  ASSERT_TRUE(b.forms_drawn_again);
  EXPECT_EQ(*b.forms_drawn_again, (std::map<std::string, int32_t>{{"A", 11}, {"Self", 12}}));
}

TEST(FormXObjects, DepthAndEntriesAreBounded) {
  // A chain of 40 forms, each drawing the next: the map stops 32 levels below the page.
  std::vector<FixtureObject> chain;
  for (int i = 0; i < 40; ++i) {
    chain.push_back(form(100 + i, "/Resources << /XObject << /N " + std::to_string(101 + i) +
                                      " 0 R >> >>"));
  }
  auto deep = korvane_test::pages_doc({"/Resources << /XObject << /N 100 0 R >> >>"}, chain);
  FormMap level = deep->get_page_form_xobject_map(0);
  int depth = 0;
  while (level && !level->empty()) {
    ++depth;
    level = level->begin()->second.nested;
  }
  EXPECT_EQ(depth, kMaxFormDepth);

  // Fourteen forms without resources re-name one another at every level: far more orderings
  // than fit, so the budget ends the collection, and every form of the page is still there.
  // The names of the forms each one is drawn inside count against the budget as well.
  std::vector<FixtureObject> siblings;
  std::string names;
  for (int i = 0; i < 14; ++i) {
    siblings.push_back(form(100 + i, ""));
    names += "/X" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
  }
  auto wide = korvane_test::pages_doc({"/Resources << /XObject << " + names + ">> >>"}, siblings);
  const auto start = std::chrono::steady_clock::now();
  const FormMap map = wide->get_page_form_xobject_map(0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(map->size(), 14u);
  EXPECT_LE(count_entries(*map), kMaxFormEntriesPerPage);
  // The first form in name order has its siblings below it.
  EXPECT_EQ(entry(map, "X0").nested->size(), 13u);
}

TEST(FormXObjects, PagesWithTheSameResourcesShareOneMap) {
  auto doc = korvane_test::pages_doc(
      {"/Resources 9 0 R", "/Resources 9 0 R", "/Resources << /XObject << /G 11 0 R >> >>",
       ""},
      {{9, "<< /XObject << /F 11 0 R >> >>"}, form(11, "")});
  const FormMap first = doc->get_page_form_xobject_map(0);
  EXPECT_EQ(doc->get_page_form_xobject_map(1).get(), first.get());
  EXPECT_NE(doc->get_page_form_xobject_map(2).get(), first.get());
  EXPECT_TRUE(doc->get_page_form_xobject_map(3)->empty());
}

template <typename Map>
size_t entries_once(const std::shared_ptr<const Map>& map, std::set<const void*>& seen) {
  return map && seen.insert(map.get()).second ? map->size() : 0;
}

// Entries of the seven maps over the whole form tree, each map held by several forms counted
// once.
size_t held_map_entries(const PageFormXObjectMap& map, std::set<const void*>& seen) {
  size_t n = 0;
  for (const auto& [name, f] : map) {
    n += entries_once(f.font_unicode, seen) + entries_once(f.font_widths, seen) +
         entries_once(f.font_code_bytes, seen) + entries_once(f.font_codespaces, seen) +
         entries_once(f.font_matrices, seen) + entries_once(f.font_vmetrics, seen) +
         entries_once(f.color_spaces, seen);
    if (f.nested) n += held_map_entries(*f.nested, seen);
  }
  return n;
}

// Forms without resources re-name one another at every level; each entry shares the page's
// maps instead of holding a copy of every font, so what the map holds grows with entries plus
// fonts, and its heap with the entries alone.
TEST(FormXObjects, FormsShareTheMapsOfWhatDrawsThem) {
  struct Held {
    size_t entries = 0, map_entries = 0, heap = 0;
  };
  auto build = [](int fonts) {
    std::vector<FixtureObject> objects;
    std::string font_names, form_names;
    for (int i = 0; i < fonts; ++i) {
      objects.push_back({200 + i, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
      font_names += "/F" + std::to_string(i) + " " + std::to_string(200 + i) + " 0 R ";
    }
    for (int i = 0; i < 12; ++i) {
      objects.push_back(form(100 + i, ""));
      form_names += "/X" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
    }
    auto doc = korvane_test::pages_doc(
        {"/Resources << /Font << " + font_names + ">> /XObject << " + form_names + ">> >>"},
        objects);
    // The fonts are built before: only the form map is measured.
    (void)doc->get_page_font_width_map(0);
    (void)doc->get_page_font_code_bytes_map(0);
    (void)doc->get_page_font_vertical_metrics_map(0);
    const size_t before = korvane_test::live_heap_bytes();
    const FormMap map = doc->get_page_form_xobject_map(0);
    Held held;
    held.heap = korvane_test::heap_growth(before, korvane_test::live_heap_bytes());
    held.entries = count_entries(*map);
    std::set<const void*> seen;
    held.map_entries = held_map_entries(*map, seen);
    return held;
  };
  const Held one = build(1);
  const Held many = build(80);
  EXPECT_EQ(many.entries, one.entries);
  EXPECT_LE(many.map_entries, 7u * 80 + many.entries);
  EXPECT_LT(many.heap, 2 * one.heap + (size_t(1) << 20));
}

}  // namespace
}  // namespace KorExtract
