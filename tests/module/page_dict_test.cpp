#include "module/page_dict.h"

#include "module/block_list.h"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

namespace py = pybind11;
using korvane_test::CharStyle;
using korvane_test::make_block;
using korvane_test::make_line;
using korvane_test::make_page;

std::string text_of(const py::handle& value) { return py::repr(value).cast<std::string>(); }

std::vector<std::string> keys(const py::handle& dict) {
  std::vector<std::string> out;
  for (const auto& item : py::reinterpret_borrow<py::dict>(dict)) {
    out.push_back(item.first.cast<std::string>());
  }
  return out;
}

// The Python error a builder raised, as "Type: message"; "" when it returned.
template <class Build>
std::string error_of(Build build) {
  try {
    build();
  } catch (py::error_already_set& e) {
    return e.what();
  }
  return "";
}

TEST(PageDict, EmptyPage) {
  const py::dict d = KorExtract::build_page_dict(make_page({}, {0, 0, 595, 842}), 4, false);
  EXPECT_EQ(text_of(d), "{'page_num': 4, 'width': 595.0, 'height': 842.0, 'blocks': []}");
}

TEST(PageDict, KeyOrderOfEveryLevel) {
  const ExtractedPage page = make_page({make_block({make_line(U"ab", 72, 700)})});
  for (bool raw : {false, true}) {
    const py::dict d = raw ? KorExtract::build_page_rawdict(page, 0, false)
                           : KorExtract::build_page_dict(page, 0, false);
    EXPECT_EQ(keys(d), (std::vector<std::string>{"page_num", "width", "height", "blocks"}));
    const py::handle block = d["blocks"][py::int_(0)];
    EXPECT_EQ(keys(block), (std::vector<std::string>{"type", "bbox", "lines"}));
    const py::handle line = block["lines"][py::int_(0)];
    EXPECT_EQ(keys(line), (std::vector<std::string>{"bbox", "wmode", "dir", "spans"}));
    const py::handle span = line["spans"][py::int_(0)];
    std::vector<std::string> span_keys = {"text",     "bbox",      "origin", "font", "size",
                                          "ascender", "descender", "color",  "flags"};
    if (raw) span_keys.push_back("chars");
    EXPECT_EQ(keys(span), span_keys);
    if (raw) {
      EXPECT_EQ(keys(span["chars"][py::int_(0)]),
                (std::vector<std::string>{"c", "u", "origin", "bbox", "bidi", "wmode", "flags"}));
    }
  }
}

TEST(PageDict, ValuesInDisplaySpace) {
  // 0.8 and -0.2 as singles show their exact doubles.
  const CharStyle style{.font = "F1", .size = 10, .color = 0xFF8000, .bold = true,
                        .italic = true, .serif = true};
  ExtractedPage page = make_page({make_block({make_line(U"H\u2028", 72, 700, style)})});
  page.page.blocks[0].lines[0].chars[1].bidi = 1;
  const py::dict d = KorExtract::build_page_rawdict(page, 2, false);
  const py::handle line = d["blocks"][py::int_(0)]["lines"][py::int_(0)];
  EXPECT_EQ(text_of(line["bbox"]), "(72.0, 84.0, 84.0, 94.0)");
  EXPECT_EQ(text_of(line["dir"]), "(1.0, 0.0)");
  const py::handle span = line["spans"][py::int_(0)];
  EXPECT_EQ(text_of(span["text"]), "'H\\n'");
  EXPECT_EQ(text_of(span["origin"]), "(72.0, 92.0)");
  EXPECT_EQ(text_of(span["ascender"]), "0.800000011920929");
  EXPECT_EQ(text_of(span["descender"]), "-0.20000000298023224");
  EXPECT_EQ(text_of(span["color"]), "16744448");
  EXPECT_EQ(text_of(span["flags"]), "22");  // bold 16 + serif 4 + italic 2
  const py::handle separator = span["chars"][py::int_(1)];
  EXPECT_EQ(text_of(separator),
            "{'c': '\\u2028', 'u': 8232, 'origin': (78.0, 92.0), 'bbox': (78.0, 84.0, 84.0, "
            "94.0), 'bidi': 1, 'wmode': 0, 'flags': 22}");
}

TEST(PageDict, RotatedPageSwapsWidthAndHeight) {
  const py::dict d = KorExtract::build_page_dict(make_page({}, {0, 0, 612, 792}, 90), 0, false);
  EXPECT_EQ(text_of(d["width"]), "792.0");
  EXPECT_EQ(text_of(d["height"]), "612.0000610351562");
}

TEST(PageDict, CropBoxOutsideMediaBox) {
  const CharStyle exact{.size = 10, .ascender = 0.5f, .descender = -0.25f};
  ExtractedPage page = make_page({make_block({make_line(U"a", 100, 700, exact)})});
  page.geometry.crop_box = {-100, 0, 612, 892};
  const py::dict d = KorExtract::build_page_dict(page, 0, false);
  // Size and origin are the visible box's, the crop box cut to the media box, as the page
  // is rendered.
  EXPECT_EQ(text_of(d["width"]), "612.0");
  EXPECT_EQ(text_of(d["height"]), "792.0");
  EXPECT_EQ(text_of(d["blocks"][py::int_(0)]["bbox"]), "(100.0, 87.0, 106.0, 94.5)");
}

TEST(PageDict, SortReordersBlocksButNotLines) {
  const ExtractedPage page = make_page({
      make_block({make_line(U"a", 72, 100), make_line(U"b", 72, 700)}),
      make_block({make_line(U"c", 72, 400)}),
  });
  auto order = [](const py::dict& d) {
    std::string out;
    for (const auto& block : d["blocks"]) {
      for (const auto& line : block["lines"]) {
        out += line["spans"][py::int_(0)]["text"].cast<std::string>();
      }
    }
    return out;
  };
  EXPECT_EQ(order(KorExtract::build_page_dict(page, 0, false)), "abc");
  EXPECT_EQ(order(KorExtract::build_page_dict(page, 0, true)), "cab");
}

// Within a page, equal numbers and font names are one object each, so that a caller keeping
// every page keeps few objects per span.
TEST(PageDict, RepeatedValuesAreSharedWithinAPage) {
  // Alternating colours make a span per character; neighbours share an edge, and all share
  // the top, bottom, baseline, size and font.
  ExtractedPage page = make_page({make_block({make_line(std::u32string(400, U'a'), 72, 700)})});
  std::vector<KorExtract::KorChar>& chars = page.page.blocks[0].lines[0].chars;
  for (size_t i = 0; i < chars.size(); ++i) chars[i].color = i % 2;
  const py::object sys = py::module_::import("sys");
  auto blocks = [&] { return sys.attr("getallocatedblocks")().cast<long>(); };
  KorExtract::build_page_dict(page, 0, false);  // interns the keys
  const long before = blocks();
  const py::dict d = KorExtract::build_page_dict(page, 0, false);
  const py::handle line = d["blocks"][py::int_(0)]["lines"][py::int_(0)];
  const long spans = static_cast<long>(py::len(line["spans"]));
  ASSERT_EQ(spans, 400);
  // Five per span (a dict and its key table, two tuples, one new edge) and a little slack;
  // a float or a name per record made eleven.
  EXPECT_LE((blocks() - before) / spans, 6);
}

// Shared by their bits, not by equality: 0.0 and -0.0 stay apart.
TEST(PageDict, SharedValuesKeepTheSignOfZero) {
  ExtractedPage page = make_page({make_block({make_line(U"a", 72, 700, {.size = 0.0f}),
                                              make_line(U"b", 72, 680, {.size = -0.0f})})});
  const py::dict d = KorExtract::build_page_dict(page, 0, false);
  const py::handle lines = d["blocks"][py::int_(0)]["lines"];
  EXPECT_EQ(text_of(lines[py::int_(0)]["spans"][py::int_(0)]["size"]), "0.0");
  EXPECT_EQ(text_of(lines[py::int_(1)]["spans"][py::int_(0)]["size"]), "-0.0");
}

TEST(PageDict, FontNameEndsAtAZeroByte) {
  const ExtractedPage page = make_page(
      {make_block({make_line(U"a", 72, 700, {.font = std::string("Ab\0cd", 5)})})});
  const py::dict d = KorExtract::build_page_dict(page, 0, false);
  EXPECT_EQ(text_of(d["blocks"][py::int_(0)]["lines"][py::int_(0)]["spans"][py::int_(0)]["font"]),
            "'Ab'");
}

TEST(PageDict, InvalidUtf8RaisesUnicodeDecodeError) {
  struct Case {
    const char* name;
    ExtractedPage page;
    bool raw;
  };
  const std::vector<Case> cases = {
      {"font bytes", make_page({make_block({make_line(U"a", 72, 700, {.font = "F\xFF"})})}),
       false},
      {"surrogate in text", make_page({make_block({make_line(U"a", 72, 700)})}), false},
      {"surrogate in a raw character", make_page({make_block({make_line(U"a", 72, 700)})}),
       true},
  };
  for (auto c : cases) {
    if (std::string(c.name).find("surrogate") == 0) {
      c.page.page.blocks[0].lines[0].chars[0].unicode = 0xD800;
    }
    const std::string error = error_of([&] {
      return c.raw ? KorExtract::build_page_rawdict(c.page, 0, false)
                   : KorExtract::build_page_dict(c.page, 0, false);
    });
    EXPECT_EQ(error.rfind("UnicodeDecodeError", 0), 0u) << c.name << ": " << error;
    EXPECT_FALSE(PyErr_Occurred()) << c.name;
  }
}

}  // namespace

namespace {

// Builds, drops and counts the interpreter's allocated blocks: a reference the builders
// keep by mistake shows as growth over many rounds, also when a build fails half-way.
TEST(PythonBuilders, NoReferencesKept) {
  ExtractedPage good = make_page({make_block({make_line(U"Hello world", 72, 700),
                                              make_line(U"second", 72, 680)}),
                                  make_block({make_line(U"x", 72, 400)})});
  ExtractedPage bad = good;
  bad.page.blocks[1].lines[0].chars[0].unicode = 0xD800;  // fails after the first block
  const py::object sys = py::module_::import("sys");
  auto blocks = [&] {
    py::module_::import("gc").attr("collect")();
    return sys.attr("getallocatedblocks")().cast<long>();
  };
  auto round = [&] {
    for (const ExtractedPage* page : {&good, &bad}) {
      for (int kind = 0; kind < 3; ++kind) {
        try {
          if (kind == 0) KorExtract::build_page_dict(*page, 0, true);
          if (kind == 1) KorExtract::build_page_rawdict(*page, 0, false);
          if (kind == 2) KorExtract::build_blocks_list(*page, true);
        } catch (py::error_already_set&) {
        }
      }
    }
  };
  round();  // first use interns keys and warms caches
  const long before = blocks();
  for (int i = 0; i < 200; ++i) round();
  EXPECT_LT(blocks() - before, 50);
}

}  // namespace
