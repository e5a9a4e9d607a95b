#include "redact/redaction_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "redact/redaction_jobs.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;

// The whole of a 600 x 800 page.
const std::vector<std::array<float, 4>> kWholePage = {{0, 0, 600, 800}};
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string show(const std::string& word, int y = 700) {
  return "BT /F1 12 Tf 100 " + std::to_string(y) + " Td (" + word + ") Tj ET";
}

std::string page_dict(const std::string& contents, const std::string& extra = "") {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 10 "
         "0 R >> " + extra + ">> /Contents " + contents + " >>";
}

// Catalog 1, page tree 2 over the given page numbers, font 10.
void begin_doc(PdfBuilder& b, const std::vector<int>& pages, const std::string& tree_extra = "") {
  std::string kids;
  for (const int p : pages) kids += std::to_string(p) + " 0 R ";
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                      " " + tree_extra + " >>");
  b.add_object(10, kFont);
  b.set_root(1);
}

std::string text_of(const std::shared_ptr<KorExtract::KorPdfDocument>& doc, int page) {
  std::string out;
  auto shared = doc;
  for (const auto& block : extract_page(shared, page).page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& c : line.chars) {
        if (c.unicode > 32 && c.unicode < 127) out += static_cast<char>(c.unicode);
      }
      out += ' ';
    }
  }
  return out;
}

std::string page_text(const Bytes& bytes, int page) {
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  if (!doc) return "<not opened>";
  return text_of(doc, page);
}

// The file as it stood at each of its revisions: cut after each "%%EOF".
std::vector<Bytes> revisions(const Bytes& bytes) {
  std::vector<Bytes> out;
  const std::string text(bytes.begin(), bytes.end());
  for (size_t at = text.find("%%EOF"); at != std::string::npos; at = text.find("%%EOF", at + 1)) {
    size_t end = at + 5;
    while (end < text.size() && (text[end] == '\r' || text[end] == '\n')) ++end;
    out.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(end));
  }
  return out;
}

bool holds(const Bytes& bytes, const std::string& word) {
  return std::string(bytes.begin(), bytes.end()).find(word) != std::string::npos;
}

Bytes redact(const Bytes& file, const korvane::PageRectsMap& rects) {
  auto doc = KorExtract::KorPdfDocument::open_from_memory(file);
  if (!doc) return {};
  return korvane::redact_pages(doc, rects);
}

// Page 3 is redacted whole and page 4 is left alone; each case gives page 3 content in an
// earlier revision through objects the newest revision no longer names. Nothing of the earlier
// content stays readable, in the output's bytes or in any revision cut from it.
TEST(RedactionUpdate, EarlierRevisionsOfTheRedactedPage) {
  // The first revision's page 3, drawing content 30.
  const auto old_content = [](PdfBuilder& b) {
    b.add_object(3, page_dict("30 0 R"));
    b.add_stream(30, "", to_bytes(show("OLDSECRET")));
  };
  enum FirstSection { kTable, kWrongOffsets, kUnreadableTable, kXrefStream };
  enum Newest {
    kUpdate,         // an update whose /Prev names the first section
    kWholeSave,      // the whole file saved again after the first, without /Prev
    kPackedAgain,    // page 3 packed into a new object stream of the first one's number
  };
  const struct {
    const char* name;
    void (*earlier)(PdfBuilder&);   // page 3 and what it draws, in the first revision
    std::string newest_contents;    // page 3's /Contents in the second
    FirstSection first = kTable;
    Newest newest = kUpdate;
    void (*reuse)(PdfBuilder&) = nullptr;  // the first revision's numbers, used again
    int newest_stream = 0;  // the newest section is this cross-reference stream; 0: a table
  } cases[] = {
      {"new content object", old_content, "31 0 R"},
      {"contents array", old_content, "[31 0 R 32 0 R]"},
      {"contents array object",
       [](PdfBuilder& b) {
         b.add_object(3, page_dict("33 0 R"));
         b.add_object(33, "[30 0 R]");
         b.add_stream(30, "", to_bytes(show("OLDSECRET")));
       },
       "31 0 R"},
      {"form of the earlier page",
       [](PdfBuilder& b) {
         b.add_object(3, page_dict("30 0 R", "/XObject << /X 20 0 R >> "));
         b.add_stream(30, "", to_bytes("/X Do"));
         b.add_stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 600 800]",
                      to_bytes(show("FORMSECRET")));
       },
       "31 0 R"},
      {"content stream drawn as a form too",
       [](PdfBuilder& b) {
         const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 600 800] ";
         b.add_object(3, page_dict("20 0 R", "/XObject << /X 20 0 R >> "));
         b.add_stream(20, form + "/Resources << /XObject << /Y 21 0 R >> >>",
                      to_bytes("/X Do /Y Do"));
         b.add_stream(21, form + "/Resources << /Font << /F1 10 0 R >> >>",
                      to_bytes(show("FORMSECRET")));
       },
       "31 0 R"},
      {"earlier table with wrong offsets", old_content, "31 0 R", kWrongOffsets},
      {"unreadable earlier table", old_content, "31 0 R", kUnreadableTable},
      {"earlier page in an object stream",
       [](PdfBuilder& b) {
         b.add_object_stream(40, {{3, page_dict("30 0 R")}});
         b.add_stream(30, "", to_bytes(show("OLDSECRET")));
       },
       "31 0 R", kXrefStream},
      {"earlier revision off the /Prev chain", old_content, "31 0 R", kTable, kWholeSave},
      {"earlier revision off the /Prev chain, in a cross-reference stream", old_content,
       "31 0 R", kXrefStream, kWholeSave},
      {"page packed in object streams of one number in both revisions",
       [](PdfBuilder& b) {
         b.add_object_stream(40, {{3, page_dict("30 0 R")}});
         b.add_stream(30, "", to_bytes(show("OLDSECRET")));
       },
       "31 0 R", kXrefStream, kPackedAgain, nullptr, 42},
      {"content number reused for a dictionary", old_content, "31 0 R", kTable, kUpdate,
       [](PdfBuilder& b) { b.add_object(30, "<< /Reused true >>"); }},
      {"content number reused with generation 1", old_content, "31 0 R", kTable, kUpdate,
       [](PdfBuilder& b) { b.add_object(30, "<< /Reused true >>", 1); }},
      {"content number reused for an object stream", old_content, "31 0 R", kTable, kUpdate,
       [](PdfBuilder& b) { b.add_object_stream(30, {{60, "(sixty)"}}); }, 61},
      {"content number reused for the cross-reference stream", old_content, "31 0 R", kTable,
       kUpdate, nullptr, 30},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    begin_doc(b, {3, 4});
    b.add_object(4, page_dict("50 0 R"));
    b.add_stream(50, "", to_bytes(show("KEEPME")));
    c.earlier(b);
    if (c.first == kWrongOffsets) {
      b.override_offset(3, 7);
      b.override_offset(30, 9);
    }
    if (c.first == kXrefStream) {
      b.write_xref_stream(41);
    } else {
      b.write_xref_table();
    }
    // A whole save starts from the first file's bytes and lists every object again.
    PdfBuilder whole(korvane_test::to_string(b.bytes()));
    PdfBuilder& newest = c.newest == kWholeSave ? whole : b;
    if (c.newest == kWholeSave) {
      begin_doc(whole, {3, 4});
      whole.add_object(4, page_dict("50 0 R"));
      whole.add_stream(50, "", to_bytes(show("KEEPME")));
    }
    if (c.newest == kPackedAgain) {
      b.add_object_stream(40, {{3, page_dict(c.newest_contents)}});
    } else {
      newest.add_object(3, page_dict(c.newest_contents));
    }
    newest.add_stream(31, "", to_bytes(show("NEWSECRET")));
    if (c.newest_contents.find("32 0 R") != std::string::npos) {
      newest.add_stream(32, "", to_bytes(show("MORESECRET", 600)));
    }
    if (c.reuse != nullptr) c.reuse(newest);
    if (c.newest_stream > 0) {
      newest.write_xref_stream(c.newest_stream);
    } else {
      newest.write_xref_table();
    }
    Bytes file = newest.bytes();
    if (c.first == kUnreadableTable) {
      // The first table's "xref" keyword blanked: the chain breaks there.
      const std::string text(file.begin(), file.end());
      std::fill_n(file.begin() + static_cast<long>(text.find("xref\n")), 4, ' ');
    }
    ASSERT_NE(page_text(file, 0).find("NEWSECRET"), std::string::npos) << c.name;

    const Bytes out = redact(file, {{0, kWholePage}});
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_FALSE(holds(out, "SECRET")) << c.name;
    const std::vector<Bytes> cuts = revisions(out);
    EXPECT_EQ(cuts.size(), 3u) << c.name;
    for (size_t i = 0; i < cuts.size(); ++i) {
      const std::string text = page_text(cuts[i], 0);
      EXPECT_EQ(text.find("SECRET"), std::string::npos) << c.name << " revision " << i << ": "
                                                         << text;
      EXPECT_NE(page_text(cuts[i], 1).find("KEEPME"), std::string::npos)
          << c.name << " revision " << i;
    }
  }
}

// The data of a replaced stream is overwritten where the object reader found it, however far
// from the object's header its dictionary and keyword stand.
TEST(RedactionUpdate, SupersededDataFoundWhereTheReaderFoundIt) {
  const std::string far = std::string(300, ' ') + "\n" + std::string(200, '\n');
  const std::string secret_length = std::to_string(show("SECRET").size());
  const struct {
    const char* name;
    std::string page;
    std::string content;
    std::string form;
  } cases[] = {
      {"content stream", page_dict("30 0 R"),
       far + "<< /Length " + secret_length + " >>\nstream\n" + show("SECRET") + "\nendstream", ""},
      {"form", page_dict("30 0 R", "/XObject << /X 20 0 R >> "),
       "<< /Length 5 >>\nstream\n/X Do\nendstream",
       far + "<< /Type /XObject /Subtype /Form /BBox [0 0 600 800] /Length " + secret_length +
           " >>" + far +
           "stream\n" + show("SECRET") + "\nendstream"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    begin_doc(b, {3});
    b.add_object(3, c.page);
    b.add_object(30, c.content);
    if (!c.form.empty()) b.add_object(20, c.form);
    b.write_xref_table();
    ASSERT_NE(page_text(b.bytes(), 0).find("SECRET"), std::string::npos) << c.name;
    const Bytes out = redact(b.bytes(), {{0, kWholePage}});
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_FALSE(holds(out, "SECRET")) << c.name;
  }
}

bool defined_in_update(const Bytes& out, size_t original_size, int num) {
  const std::string update(out.begin() + static_cast<long>(original_size), out.end());
  return update.find("\n" + std::to_string(num) + " 0 obj") != std::string::npos;
}

std::string stream_text(const Bytes& file, int num) {
  auto doc = KorExtract::KorPdfDocument::open_from_memory(file);
  if (!doc) return "<not opened>";
  const KorExtract::KorPdfObject obj = doc->read_obj(num);
  return std::string(obj.stream.begin(), obj.stream.end());
}

const std::string kFormDict = "/Type /XObject /Subtype /Form /BBox [0 0 600 800]";

// Stream 30 is page 3's content, or form 20 is drawn by page 3; page 4, outside the call, uses
// the same stream in another way. The stream stays as it is, and page 3 alone loses the text.
TEST(RedactionUpdate, StreamsUsedElsewhereStayAsTheyAre) {
  const struct {
    const char* name;
    int shared;                 // the stream that must stay
    std::string page3, page4;   // page dictionaries
    std::vector<std::pair<int, std::string>> objects;  // further plain objects
    std::vector<std::pair<int, std::string>> streams;  // (number, "dict entries|data")
  } cases[] = {
      {"content drawn as a form", 30, page_dict("30 0 R"),
       page_dict("50 0 R", "/XObject << /X 30 0 R >> "), {},
       {{30, kFormDict + "|" + show("SHARED")}, {50, "|/X Do"}}},
      {"content as an annotation appearance", 30, page_dict("30 0 R"),
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 50 0 R /Annots [60 0 R] "
       ">>",
       {{60, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 600 800] /AP << /N 30 0 R >> >>"}},
       {{30, kFormDict + " /Resources << /Font << /F1 10 0 R >> >>|" + show("SHARED")},
        {50, "|" + show("KEEPME", 300)}}},
      {"form drawn through an annotation appearance", 20,
       page_dict("30 0 R", "/XObject << /X 20 0 R >> "),
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 50 0 R /Annots [60 0 R] "
       ">>",
       {{60, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 600 800] /AP << /N 61 0 R >> >>"}},
       {{20, kFormDict + " /Resources << /Font << /F1 10 0 R >> >>|" + show("SHARED")},
        {30, "|/X Do"},
        {50, "|0 0 m 1 1 l S"},
        {61, kFormDict + " /Resources << /XObject << /X 20 0 R >> >>|/X Do"}}},
      {"form drawn through a pattern", 20, page_dict("30 0 R", "/XObject << /X 20 0 R >> "),
       page_dict("50 0 R", "/Pattern << /P 62 0 R >> "), {},
       {{20, kFormDict + " /Resources << /Font << /F1 10 0 R >> >>|" + show("SHARED")},
        {30, "|/X Do"},
        {50, "|/Pattern cs /P scn 0 0 600 800 re f"},
        {62, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 600 800] /XStep 600 /YStep "
             "800 /Resources << /XObject << /X 20 0 R >> >>|/X Do"}}},
      {"form drawn by a Type3 glyph", 20, page_dict("30 0 R", "/XObject << /X 20 0 R >> "),
       page_dict("50 0 R", "/Font << /T3 63 0 R >> "),
       {{63, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
             "0.001 0 0] /CharProcs << /a 64 0 R >> /Encoding << /Differences [97 /a] >> "
             "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /XObject << /X 20 0 R >> "
             ">> >>"}},
       {{20, kFormDict + " /Resources << /Font << /F1 10 0 R >> >>|" + show("SHARED")},
        {30, "|/X Do"},
        {50, "|BT /T3 12 Tf 10 10 Td (a) Tj ET"},
        {64, "|1000 0 d0 /X Do"}}},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    begin_doc(b, {3, 4});
    b.add_object(3, c.page3);
    b.add_object(4, c.page4);
    for (const auto& [num, text] : c.objects) b.add_object(num, text);
    for (const auto& [num, text] : c.streams) {
      const size_t bar = text.find('|');
      b.add_stream(num, text.substr(0, bar), to_bytes(text.substr(bar + 1)));
    }
    b.write_xref_table();
    const Bytes out = redact(b.bytes(), {{0, kWholePage}});
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_EQ(page_text(out, 0).find("SHARED"), std::string::npos) << c.name;
    EXPECT_FALSE(defined_in_update(out, b.size(), c.shared)) << c.name;
    EXPECT_NE(stream_text(out, c.shared).find("SHARED"), std::string::npos) << c.name;
    if (c.shared == 30) {
      EXPECT_NE(page_text(out, 1).find(c.page4.find("/XObject") != std::string::npos ? "SHARED"
                                                                                    : "KEEPME"),
                std::string::npos)
          << c.name;
    }
  }
}

// Pages 3 and 4 both remove the form's text; page 5, outside the call, names the form in the
// same resources but its content draws nothing. The form's original goes.
TEST(RedactionUpdate, PageThatDrawsNothingKeepsNoForm) {
  const struct {
    const char* name;
    std::string page5;
  } cases[] = {
      {"content that does not decode",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources 70 0 R /Contents 52 0 R "
       ">>"},
      {"no content", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources 70 0 R >>"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    begin_doc(b, {3, 4, 5});
    for (const int page : {3, 4}) {
      b.add_object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources 70 0 R "
                         "/Contents 30 0 R >>");
    }
    b.add_object(5, c.page5);
    b.add_object(70, "<< /Font << /F1 10 0 R >> /XObject << /X 20 0 R >> >>");
    b.add_stream(20, kFormDict, to_bytes(show("FORMSECRET")));
    b.add_stream(30, "", to_bytes("/X Do"));
    b.add_stream(52, "/Filter /FlateDecode", to_bytes("not deflated at all"));
    b.write_xref_table();
    const Bytes out = redact(b.bytes(), {{0, kWholePage}, {1, kWholePage}});
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_FALSE(holds(out, "SECRET")) << c.name;
  }
}

// The line at y 700 (display 88 to 103), inside a sequence that names list /P1 holding
// replacement text, is removed; the line at y 300 stays.
const std::vector<std::array<float, 4>> kUpperLine = {{0, 80, 600, 106}};

// The replacement text of a list that only the removed sequence names leaves the output,
// wherever the list is written and in every revision; a list that other content still names
// stays as it is.
TEST(RedactionUpdate, ReplacementTextOfNamedLists) {
  const std::string list = "<< /ActualText (SECRET WORDS) /Lang (en) >>";
  const std::string named = "/Span /P1 BDC " + show("SECRET") + " EMC " + show("KEEPME", 300);
  const std::string own_list = "<< /Font << /F1 10 0 R >> /Properties << /P1 " + list + " >> >>";
  // A list no form holds, to tell where its text stays.
  const std::string moved = "<< /ActualText (MOVED WORDS) >>";
  const struct {
    const char* name;
    std::string resources3;  // page 3's /Resources value, none when empty
    std::string content3;
    std::string page4_content;
    std::vector<std::pair<int, std::string>> objects;
    bool list_stays;
    std::string tree_extra = "";
    bool earlier_revision = false;  // page 3 was written before, the same
    // page 3 was written before with these /Resources, the list in place in them
    std::string earlier_resources3 = "";
  } cases[] = {
      {"in the page's own resources", own_list, named, show("OTHER"), {}, false},
      {"in the page's own resources, two revisions", own_list, named, show("OTHER"), {}, false,
       "", true},
      {"list object", "<< /Font << /F1 10 0 R >> /Properties << /P1 71 0 R >> >>", named,
       show("OTHER"), {{71, list}}, false},
      {"properties object", "<< /Font << /F1 10 0 R >> /Properties 72 0 R >>", named,
       show("OTHER"), {{72, "<< /P1 " + list + " >>"}}, false},
      {"list object, in the page's own resources before", "70 0 R", named, show("OTHER"),
       {{70, "<< /Font << /F1 10 0 R >> /Properties << /P1 71 0 R >> >>"}, {71, moved}}, false,
       "", false, "<< /Font << /F1 10 0 R >> /Properties << /P1 " + moved + " >> >>"},
      {"list object whose body starts after a comment",
       "<< /Font << /F1 10 0 R >> /Properties << /P1 71 0 R >> >>", named, show("OTHER"),
       {{71, "% the list\n" + list}}, false, "", true},
      {"shared resources the other page does not name it in", "70 0 R", named, show("OTHER"),
       {{70, own_list}}, false},
      {"inherited from the page tree", "", named, show("OTHER"), {}, false,
       "/Resources " + own_list},
      {"in a form written over", "<< /Font << /F1 10 0 R >> /XObject << /X 20 0 R >> >>",
       "/X Do " + show("KEEPME", 300), show("OTHER"), {}, false},
      {"named by another page", "70 0 R", named, "/Span /P1 BDC " + show("OTHER") + " EMC",
       {{70, own_list}}, true},
      {"named by a kept sequence of the page", "70 0 R",
       "/Span /P1 BDC " + show("SECRET") + " EMC /Span /P1 BDC " + show("KEEPME", 300) + " EMC",
       show("OTHER"), {{70, own_list}}, true},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    begin_doc(b, {3, 4}, c.tree_extra);
    const std::string page4_resources =
        c.resources3 == "70 0 R" ? "70 0 R" : "<< /Font << /F1 10 0 R >> >>";
    const std::string page3 =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] " +
        (c.resources3.empty() ? "" : "/Resources " + c.resources3) + " /Contents 30 0 R >>";
    if (c.earlier_resources3.empty()) {
      b.add_object(3, page3);
      for (const auto& [num, text] : c.objects) b.add_object(num, text);
    } else {
      b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources " +
                          c.earlier_resources3 + " /Contents 30 0 R >>");
    }
    b.add_object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources " +
                        page4_resources + " /Contents 50 0 R >>");
    b.add_stream(20, kFormDict + " /Resources " + own_list,
                 to_bytes("/Span /P1 BDC " + show("FORMSECRET") + " EMC"));
    b.add_stream(30, "", to_bytes(c.content3));
    b.add_stream(50, "", to_bytes(c.page4_content));
    b.write_xref_table();
    if (!c.earlier_resources3.empty()) {
      b.add_object(3, page3);
      for (const auto& [num, text] : c.objects) b.add_object(num, text);
      b.write_xref_table();
    } else if (c.earlier_revision) {
      b.add_object(3, page3);
      b.write_xref_table();
    }
    const Bytes out = redact(b.bytes(), {{0, kUpperLine}});
    ASSERT_FALSE(out.empty()) << c.name;
    // Form 20 holds the text only where the page draws it.
    const bool form_drawn = c.content3.find("/X Do") != std::string::npos;
    EXPECT_EQ(holds(out, "SECRET WORDS"), c.list_stays || !form_drawn) << c.name;
    EXPECT_FALSE(holds(out, "(SECRET)")) << c.name;
    EXPECT_FALSE(holds(out, "MOVED WORDS")) << c.name;
    EXPECT_EQ(holds(out, "FORMSECRET"), !form_drawn) << c.name;
    EXPECT_EQ(page_text(out, 0), "KEEPME ") << c.name;
    EXPECT_EQ(page_text(out, 1), "OTHER ") << c.name;
    if (c.list_stays) {
      for (const auto& [num, text] : c.objects) {
        EXPECT_FALSE(defined_in_update(out, b.size(), num)) << c.name << " object " << num;
      }
    }
  }
}

// A list that some revision keeps inside an object stream cannot be overwritten there: the call
// fails rather than leave the text readable.
TEST(RedactionUpdate, ListInAnObjectStreamFailsTheCall) {
  PdfBuilder b;
  begin_doc(b, {3});
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << "
                  "/F1 10 0 R >> /Properties << /P1 71 0 R >> >> /Contents 30 0 R >>");
  b.add_object_stream(40, {{71, "<< /ActualText (SECRET WORDS) >>"}});
  b.add_stream(30, "", to_bytes("/Span /P1 BDC " + show("SECRET") + " EMC"));
  b.write_xref_stream(41);
  try {
    redact(b.bytes(), {{0, kUpperLine}});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("object stream 40"), std::string::npos) << e.what();
  }
}

}  // namespace

// Forms 101 to 100 + forms, drawn by page 3 through content 30: each down to level `depth`
// draws the next, which shows FORMSECRET; those below it draw nothing of the page's. With shared, every form's resources are one object
// naming all of them.
void nested_forms(PdfBuilder& b, int forms, int depth, bool shared) {
  const auto resources = [&](int level) {
    if (shared) return std::string("80 0 R");
    return "<< /Font << /F1 10 0 R >> /XObject << /L" + std::to_string(level + 1) + " " +
           std::to_string(101 + level) + " 0 R >> >>";
  };
  b.add_object(3, page_dict("30 0 R", "/XObject << /L1 101 0 R >> "));
  b.add_stream(30, "", to_bytes("/L1 Do"));
  std::string all;
  for (int level = 1; level <= forms; ++level) {
    all += "/L" + std::to_string(level) + " " + std::to_string(100 + level) + " 0 R ";
    const std::string draws = level < depth    ? "/L" + std::to_string(level + 1) + " Do"
                              : level == depth ? show("FORMSECRET")
                                               : show("UNDRAWN");
    b.add_stream(100 + level, kFormDict + " /Resources " + resources(level), to_bytes(draws));
  }
  if (shared) b.add_object(80, "<< /Font << /F1 10 0 R >> /XObject << " + all + ">> >>");
}

// Forms are redacted 32 levels deep, as extraction reads them; text drawn deeper fails the
// call naming the page, whether the newest revision or an earlier one draws it. Resources that
// merely name more forms than that fail nothing.
TEST(RedactionUpdate, FormsNestedPastTheDepthFailThePage) {
  const struct {
    const char* name;
    int forms, depth;
    bool shared;
    bool earlier;  // a later revision gives page 3 content without forms
    bool fails;
  } cases[] = {
      {"32 levels", 32, 32, false, false, false},
      {"33 levels", 33, 33, false, false, true},
      {"32 levels in an earlier revision", 32, 32, false, true, false},
      {"33 levels in an earlier revision", 33, 33, false, true, true},
      {"33 levels through shared resources", 40, 33, true, false, true},
      // One dictionary names every form at the first level: all of them are found.
      {"33 levels through shared resources in an earlier revision", 40, 33, true, true, false},
      {"shared resources naming 40 forms", 40, 1, true, false, false},
      {"shared resources naming 40 forms in an earlier revision", 40, 2, true, true, false},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    begin_doc(b, {3, 4});
    b.add_object(4, page_dict("50 0 R"));
    b.add_stream(50, "", to_bytes(show("KEEPME")));
    nested_forms(b, c.forms, c.depth, c.shared);
    b.write_xref_table();
    if (c.earlier) {
      b.add_object(3, page_dict("31 0 R"));
      b.add_stream(31, "", to_bytes(show("NEWSECRET")));
      b.write_xref_table();
    }
    try {
      const Bytes out = redact(b.bytes(), {{0, kWholePage}});
      EXPECT_FALSE(c.fails) << c.name;
      EXPECT_EQ(page_text(out, 0), "") << c.name;
      // Forms that resources of the newest revision name stay as they are.
      if (!c.shared || c.earlier) EXPECT_FALSE(holds(out, "SECRET")) << c.name;
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(c.fails) << c.name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), "cannot redact page 0: its forms nest deeper than 32 levels")
          << c.name;
    }
  }
}
