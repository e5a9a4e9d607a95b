#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/page_content_streams.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using KorExtract::KorPdfDocument;

std::shared_ptr<KorPdfDocument> open_built(const PdfBuilder& b) {
  return KorPdfDocument::open_from_memory(b.bytes());
}

std::string content(KorPdfDocument& doc, int index) {
  return korvane_test::to_string(doc.get_page_content(index));
}

TEST(IsPageObject, TypeTests) {
  struct Case {
    std::string dict;
    bool page;
  };
  const std::vector<Case> cases = {
      {"<< /Type /Page /Parent 2 0 R >>", true},
      {"<</Type/Page/Parent 2 0 R>>", true},
      {"<< /Type /Pages /Kids [] >>", false},
      {"<< /Type /Catalog /PageLabels 4 0 R >>", false},
      {"<< /Kids [3 0 R] >>", false},
      {"<< /Type /Page", true},
      {"<< /Page 1 /Type /Font >>", false},
      {"<< /Type /Pa#67e >>", true},
      {"<< /Type /Pages /Type /Page >>", true},
      {"<< /Kids null >>", true},
      {"<< /Kids 5 0 R >>", false},  // may name an array: a node
  };
  for (const auto& c : cases) EXPECT_EQ(KorPdfDocument::is_page_object(c.dict), c.page) << c.dict;
}

TEST(LooksLikeTextContent, NeedsBtEtAndATextOperatorInTheFirst4096Bytes) {
  EXPECT_FALSE(KorPdfDocument::looks_like_text_content_stream({}));
  EXPECT_TRUE(KorPdfDocument::looks_like_text_content_stream(to_bytes("BT /F1 12 Tf (x) Tj ET")));
  EXPECT_FALSE(KorPdfDocument::looks_like_text_content_stream(to_bytes("BT ET 0 0 m")));
  EXPECT_FALSE(KorPdfDocument::looks_like_text_content_stream(to_bytes("q 1 0 0 1 0 0 cm Q")));
  const std::string late = std::string(4096, ' ') + "BT (x) Tj ET";
  EXPECT_FALSE(KorPdfDocument::looks_like_text_content_stream(to_bytes(late)));
  const std::string edge = std::string(4090, ' ') + "BTETTj";  // ends exactly at 4096
  EXPECT_TRUE(KorPdfDocument::looks_like_text_content_stream(to_bytes(edge)));
}

TEST(HasFlateFilter, Spellings) {
  EXPECT_TRUE(KorPdfDocument::has_flate_filter("<< /Filter /FlateDecode >>"));
  EXPECT_TRUE(KorPdfDocument::has_flate_filter("<< /Filter /Fl >>"));
  EXPECT_TRUE(KorPdfDocument::has_flate_filter("<< /Filter[/Fl] >>"));
  EXPECT_FALSE(KorPdfDocument::has_flate_filter("<< /Filter /LZWDecode >>"));
  // The value reader's reading: escapes decoded, the last /Filter, no other key's value.
  EXPECT_TRUE(KorPdfDocument::has_flate_filter("<< /F#69lter /Fl#61teDecode >>"));
  EXPECT_TRUE(KorPdfDocument::has_flate_filter("<< /Filter /AHx /Filter [/AHx /Fl] >>"));
  EXPECT_FALSE(KorPdfDocument::has_flate_filter("<< /Filter /FlateDecode /Filter /LZW >>"));
  EXPECT_FALSE(KorPdfDocument::has_flate_filter("<< /DecodeParms << /Filter /Fl >> >>"));
}

// Catalog 1, root node 2 with a nested node 3 reached through a kids array object 9.
PdfBuilder two_level_tree() {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [4 0 R 3 0 R 2 0 R 7 0 R] /Count 3 >>");
  b.add_object(3, "<< /Type /Pages /Kids 9 0 R /Parent 2 0 R >>");
  b.add_object(9, "[5 0 R 6 0 R 3 0 R]");
  for (int p : {4, 5, 6}) b.add_object(p, "<< /Type /Page /Parent 2 0 R >>");
  b.add_object(7, "<< /Type/Page/Parent 2 0 R >>");
  b.set_root(1);
  b.write_xref_table();
  return b;
}

TEST(FindPages, DepthFirstInKidsOrderAndCyclesEnd) {
  auto doc = open_built(two_level_tree());
  EXPECT_EQ(doc->page_ids, (std::vector<int>{4, 5, 6, 7}));
  EXPECT_TRUE(doc->fallback_content_ids.empty());
  EXPECT_EQ(doc->count_pages(), 4u);
}

TEST(FindPages, PageReachedTwiceIsListedTwiceSharedNodeOnce) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 4 0 R] >>");
  b.add_object(3, "<< /Type /Pages /Kids [5 0 R] >>");
  b.add_object(4, "<< /Type /Page >>");
  b.add_object(5, "<< /Type /Page >>");
  b.set_root(1);
  b.write_xref_table();
  EXPECT_EQ(open_built(b)->page_ids, (std::vector<int>{5, 4, 4}));
}

// What counts as a page, a node or neither is one rule for every shape of tree; each page is
// listed where the walk met it (its node and its place among that node's kids).
TEST(FindPages, TreeShapes) {
  struct Case {
    const char* name;
    std::string root;  // object 2, the catalog's /Pages
    std::vector<std::pair<int, std::string>> objects;
    std::vector<int> pages;
    std::vector<std::pair<int, int>> listings;  // (node, place) of each page
  };
  const std::string page = "<< /Type /Page /Parent 2 0 R >>";
  const std::vector<Case> cases = {
      {"a page named twice is two pages", "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] >>",
       {{3, page}, {4, page}}, {3, 3, 4}, {{2, 0}, {2, 1}, {2, 2}}},
      {"the root lists itself", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>", {{3, page}},
       {3}, {{2, 1}}},
      {"a font, an annotation and the catalog are no pages",
       "<< /Type /Pages /Kids [5 0 R 6 0 R 1 0 R 3 0 R] >>",
       {{3, page}, {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, "<< /Type /Annot /Subtype /Text >>"}},
       {3}, {{2, 3}}},
      {"a stream is no page", "<< /Type /Pages /Kids [7 0 R 3 0 R] >>",
       {{3, page}, {7, "<< /Length 12 >>\nstream\nBT (a) Tj ET\nendstream"}}, {3}, {{2, 1}}},
      {"untyped: a node with /Kids, a page without",
       "<< /Kids [5 0 R 4 0 R] >>", {{5, "<< /Kids [3 0 R] >>"}, {3, "<< /MediaBox [0 0 1 1] >>"},
                                     {4, page}},
       {3, 4}, {{5, 0}, {2, 1}}},
      {"a page written in place", "<< /Type /Pages /Kids [3 0 R << /Type /Page >>] >>",
       {{3, page}}, {3, -1}, {{2, 0}, {2, 1}}},
      {"a page in place in a node in place",
       "<< /Type /Pages /Kids [<< /Type /Pages /Kids [<< /Type /Page >>] >> 3 0 R] >>",
       {{3, page}}, {-2, 3}, {{-1, 0}, {2, 1}}},
      {"a catalog's /Pages that is a page", "<< /Type /Page >>", {}, {2}, {{0, 0}}},
      // "stream" in a name is no keyword: the page is no stream object.
      {"a page whose dictionary holds /Downstream", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
       {{3, "<< /Type /Page /PieceInfo << /Data /Downstream >> >>"}, {4, page}}, {3, 4},
       {{2, 0}, {2, 1}}},
      {"a catalog's /Pages that is a stream",
       "<< /Length 12 >>\nstream\nq 1 0 0 1 0 0 cm Q\nendstream", {}, {}, {}},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, c.root);
    for (const auto& [num, text] : c.objects) b.add_object(num, text);
    b.set_root(1);
    b.write_xref_table();
    auto doc = open_built(b);
    ASSERT_NE(doc, nullptr) << c.name;
    EXPECT_EQ(doc->page_ids, c.pages) << c.name;
    std::vector<std::pair<int, int>> listings;
    for (const KorExtract::PageListing& l : doc->page_listings) {
      listings.emplace_back(l.parent, l.kid);
    }
    EXPECT_EQ(listings, c.listings) << c.name;
  }
}

TEST(FindPages, DeepTreeDoesNotExhaustTheStack) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  const int depth = 30000;
  for (int i = 0; i < depth; ++i) {
    b.add_object(2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] >>");
  }
  b.add_object(2 + depth, "<< /Type /Page >>");
  b.set_root(1);
  b.write_xref_table();
  EXPECT_EQ(open_built(b)->page_ids, (std::vector<int>{2 + depth}));
}

TEST(FindPages, SharedKidsArrayCannotListPagesQuadratically) {
  // Every node names the same array object of 3000 references to one page: listing each
  // reference under each node would give nine million entries.
  PdfBuilder b;
  const int nodes = 3000;
  std::string root_kids, page_refs;
  for (int i = 0; i < nodes; ++i) {
    root_kids += std::to_string(10 + i) + " 0 R ";
    page_refs += "4 0 R ";
    b.add_object(10 + i, "<< /Type /Pages /Kids 5 0 R >>");
  }
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [" + root_kids + "] >>");
  b.add_object(4, "<< /Type /Page >>");
  b.add_object(5, "[" + page_refs + "]");
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  EXPECT_GE(doc->page_ids.size(), static_cast<size_t>(nodes));  // the first nodes are walked
  EXPECT_LE(doc->page_ids.size(), KorExtract::limits::page_tree_visit_budget(b.size()));
}

TEST(FallbackPages, TextStreamsStandForPagesWithoutTree) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog >>");
  b.add_stream(4, "", to_bytes("BT /F1 9 Tf (a) Tj ET"));
  b.add_stream(6, "", to_bytes("0 0 m 1 1 l S"));
  b.add_stream(9, "/Filter /FlateDecode", korvane_test::flate_encode(to_bytes("BT (b) Tj ET")));
  b.add_stream(11, "", to_bytes(std::string(5000, ' ') + "BT (c) Tj ET"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  EXPECT_TRUE(doc->page_ids.empty());
  EXPECT_EQ(doc->fallback_content_ids, (std::vector<int>{4, 9}));
  EXPECT_EQ(doc->count_pages(), 2u);
  // Fallback content carries no trailing LF.
  EXPECT_EQ(content(*doc, 0), "BT /F1 9 Tf (a) Tj ET");
  EXPECT_EQ(content(*doc, 1), "BT (b) Tj ET");
  EXPECT_EQ(content(*doc, 2), "");
  EXPECT_EQ(content(*doc, -1), "");
}

// Object and cross-reference streams are never page content, even when their text looks like
// it, and are not decoded to find out: the only bytes decoded while opening are the page's.
TEST(FallbackPages, StructureStreamsAreNeitherTakenNorDecoded) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog >>");
  b.add_object_stream(5, {{7, "(BT /F1 9 Tf (a) Tj ET)"}}, {.flate = true});
  const Bytes text = to_bytes("BT (b) Tj ET");
  b.add_stream(9, "/Filter /FlateDecode", korvane_test::flate_encode(text));
  b.set_root(1);
  b.write_xref_stream(10, {.flate = true});
  auto doc = open_built(b);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->fallback_content_ids, (std::vector<int>{9}));
  EXPECT_EQ(doc->decoded_bytes.load(), text.size());
}

// Keys written twice in the page tree and its pages count by their last entry, as every
// peer reads them: the pages listed and what each draws.
TEST(PageList, RepeatedKeysCountByTheirLastEntry) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 9 0 R /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [12 0 R] /Kids [10 0 R 11 0 R 12 0 R] >>");
  b.add_object(10, "<< /Type /Page /Contents 5 0 R /Contents 6 0 R >>");
  b.add_object(11, "<< /Type /Pages /Type /Page /Contents [6 0 R] /Contents [5 0 R] >>");
  b.add_object(12, "<< /Type /Page /Type /Font /Contents 5 0 R >>");
  b.add_object(9, "<< /Type /Pages /Kids [12 0 R] >>");
  b.add_stream(5, "", to_bytes("five"));
  b.add_stream(6, "/Filter /AHx /Filter /FlateDecode", korvane_test::flate_encode(to_bytes("six")));
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  EXPECT_EQ(doc->page_ids, (std::vector<int>{10, 11}));
  EXPECT_EQ(content(*doc, 0), "six\n");
  EXPECT_EQ(content(*doc, 1), "five\n");
}

// Streams are joined in array order, each entry drawing its stream (one named twice is there
// twice); arrays held in objects of their own are followed once, cycles included.
TEST(GetPageContent, StreamsJoinedInOrderWithASpace) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>");
  b.add_object(10, "<< /Type /Page /Contents [5 0 R 6 0 R 5 0 R] >>");
  b.add_object(11, "<< /Type /Page /Contents 20 0 R >>");
  b.add_object(12, "<< /Type /Page >>");
  b.add_object(13, "<< /Type /Page /Contents 8 0 R >>");
  b.add_object(14, "<< /Type /Page /Contents 5 0 R >>");
  b.add_object(15, "<< /Type /Page /Contents [21 0 R] >>");
  b.add_stream(5, "", to_bytes("five"));
  b.add_stream(6, "/Filter /FlateDecode", korvane_test::flate_encode(to_bytes("six")));
  b.add_stream(7, "", to_bytes("seven"));
  korvane_test::StreamOptions no_data;
  no_data.before_end = "";
  b.add_stream(8, "", to_bytes(""), no_data);
  b.add_stream(22, "/Filter /DCTDecode", to_bytes("raw"));
  b.add_object(20, "[7 0 R 21 0 R]");
  b.add_object(21, "[22 0 R 20 0 R]");  // arrays of arrays, with a cycle back to 20
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  ASSERT_EQ(doc->count_pages(), 6u);
  EXPECT_EQ(content(*doc, 0), "five six five\n");
  // A stream whose filter decodes nothing has no content: its raw bytes are not operators.
  EXPECT_EQ(content(*doc, 1), "seven\n");
  EXPECT_EQ(content(*doc, 2), "");
  EXPECT_EQ(content(*doc, 3), "");
  EXPECT_EQ(content(*doc, 4), "five\n");
  EXPECT_EQ(content(*doc, 5), "seven\n");
  EXPECT_EQ(content(*doc, -1), "");
  EXPECT_EQ(content(*doc, 6), "");
}

// A Flate stream of nothing (zlib's output for no bytes, or no data at all but the line ends
// before "endstream") is empty content that decoded; data that is no Flate stream still did
// not decode.
TEST(GetPageContent, EmptyFlateStreamIsNoContent) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 >>");
  b.add_object(10, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  b.add_object(11, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 5 0 R 5 0 R] >>");
  b.add_object(12, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  b.add_object(13, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 8 0 R] >>");
  b.add_stream(5, "/Filter /FlateDecode", korvane_test::flate_encode({}));
  b.add_stream(6, "", to_bytes("q Q"));
  // /Length 0 and a blank line: the data read up to "endstream" is line ends.
  korvane_test::StreamOptions no_data;
  no_data.length = korvane_test::LengthKind::Wrong;
  no_data.wrong_length = 0;
  b.add_stream(7, "/Filter /FlateDecode", to_bytes("\n"), no_data);
  b.add_stream(8, "/Filter /FlateDecode", to_bytes("q Q"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  ASSERT_EQ(doc->count_pages(), 4u);
  const struct {
    int page;
    const char* content;
    bool decoded;
  } cases[] = {{0, "", true}, {1, "q Q\n", true}, {2, "", true}, {3, "q Q\n", false}};
  for (const auto& c : cases) {
    bool decoded = !c.decoded;
    const std::vector<uint8_t> bytes = KorExtract::page_content_checked(*doc, c.page, decoded);
    EXPECT_EQ(korvane_test::to_string(bytes), c.content) << c.page;
    EXPECT_EQ(decoded, c.decoded) << c.page;
  }
}

// Flate data without its end gives the operators it holds, as other readers show them; a
// stream marked /FlateDecode that holds plain operators gives none. Redaction reads the same
// bytes and learns which streams did not decode.
TEST(GetPageContent, FlateCutShortGivesWhatItHoldsAndNonFlateNothing) {
  std::string ops;
  for (int i = 0; i < 60; ++i) ops += "BT /F1 9 Tf 10 " + std::to_string(10 * i) + " Td (w" + std::to_string(i) + ") Tj ET\n";
  const Bytes full = korvane_test::flate_encode(to_bytes(ops));
  const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() - 12));
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
  b.add_object(10, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  b.add_object(11, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 7 0 R] >>");
  b.add_stream(5, "/Filter /FlateDecode", cut);
  b.add_stream(6, "/Filter /FlateDecode", to_bytes("BT /F1 9 Tf (plain) Tj ET"));
  b.add_stream(7, "", to_bytes("BT /F1 9 Tf (kept) Tj ET"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  ASSERT_EQ(doc->count_pages(), 2u);
  const std::string first = content(*doc, 0);
  ASSERT_GT(first.size(), ops.size() / 2);
  ASSERT_LT(first.size(), ops.size() + 1);
  EXPECT_EQ(first, ops.substr(0, first.size() - 1) + "\n");
  bool decoded = false;
  KorExtract::page_content_checked(*doc, 0, decoded);
  EXPECT_TRUE(decoded);
  EXPECT_EQ(content(*doc, 1), "BT /F1 9 Tf (kept) Tj ET\n");
  KorExtract::page_content_checked(*doc, 1, decoded);
  EXPECT_FALSE(decoded);
}

// A /Filter written through a reference is followed; one that leads nowhere is a stream that
// does not decode, never its encoded bytes read as operators.
TEST(GetPageContent, IndirectFilterIsFollowed) {
  const std::string ops = "BT /F1 9 Tf (indirect) Tj ET";
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
  b.add_object(10, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  b.add_object(11, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  b.add_object(12, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  b.add_stream(5, "/Filter 8 0 R", korvane_test::flate_encode(to_bytes(ops)));
  b.add_stream(6, "/Filter 9 0 R", korvane_test::flate_encode(to_bytes(ops)));
  b.add_stream(7, "/Filter 99 0 R", korvane_test::flate_encode(to_bytes(ops)));
  b.add_object(8, "[ /FlateDecode ]");
  b.add_object(9, "/Fl");
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  ASSERT_EQ(doc->count_pages(), 3u);
  for (int page : {0, 1}) {
    EXPECT_EQ(content(*doc, page), ops + "\n") << page;
    bool decoded = false;
    KorExtract::page_content_checked(*doc, page, decoded);
    EXPECT_TRUE(decoded) << page;
  }
  EXPECT_EQ(content(*doc, 2), "");
  bool decoded = true;
  KorExtract::page_content_checked(*doc, 2, decoded);
  EXPECT_FALSE(decoded);
}

// Content that inflates past the output bound gives its start to the text reader, and tells
// redaction that it is not the whole page, so that no page is rewritten from part of it.
TEST(GetPageContent, ContentStoppedAtTheBoundIsNotWhole) {
  // Deflated twice, the line and 3 MB of spaces take a few hundred bytes: both inflates share
  // an output bound of about a thousand times that.
  const std::string line = "BT /F1 9 Tf (x) Tj ET\n";
  const std::string ops = line + std::string(3u << 20, ' ') + line;
  const Bytes packed = korvane_test::flate_encode(korvane_test::flate_encode(to_bytes(ops)));
  ASSERT_LT(packed.size() * 1024, ops.size());
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
  b.add_object(10, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  b.add_stream(5, "/Filter [/FlateDecode /FlateDecode]", packed);
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  bool decoded = true;
  const std::vector<uint8_t> part = KorExtract::page_content_checked(*doc, 0, decoded);
  EXPECT_FALSE(decoded);
  ASSERT_GT(part.size(), line.size());
  EXPECT_LT(part.size(), ops.size());
  EXPECT_EQ(korvane_test::to_string(part).substr(0, line.size()), line);
}

// An inline annotation's /Contents text may come before the page's own entry; a /Kids array
// may hold comments.
// Streams are joined as MuPDF and poppler join them: a comment at the end of one runs on into
// the next stream's first line, a string cut between two is one string (holding the space
// MuPDF reads there), and a name or keyword cut between two is two tokens to both readers.
TEST(GetPageContent, TokensCutBetweenStreams) {
  struct Case {
    std::vector<std::string> streams;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {{"BT (Pot", "ato) Tj ET"}, "BT (Pot ato) Tj ET\n"},
      {{"(a\\", ")b) Tj"}, "(a\\ )b) Tj\n"},
      {{"(a (b", ") c) Tj"}, "(a (b ) c) Tj\n"},
      {{"<4142", "43> Tj"}, "<4142 43> Tj\n"},
      {{"/Hel", "v 12 Tf"}, "/Hel v 12 Tf\n"},
      {{"<< /A 1 >> BDC", "EMC"}, "<< /A 1 >> BDC EMC\n"},
      {{"(done) Tj ET", "BT"}, "(done) Tj ET BT\n"},
      {{"% open ( comment", "Q\nq"}, "% open ( comment Q\nq\n"},
      {{"BI /W 1 ID (( EI Q", "q"}, "BI /W 1 ID (( EI Q q\n"},
      {{"/F1", "/F2 ("}, "/F1 /F2 (\n"},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string refs;
    for (size_t k = 0; k < c.streams.size(); ++k) {
      const int num = 10 + static_cast<int>(k);
      refs += std::to_string(num) + " 0 R ";
      b.add_stream(num, "", to_bytes(c.streams[k]));
    }
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents [" + refs + "] >>");
    b.set_root(1);
    b.write_xref_table();
    auto doc = open_built(b);
    EXPECT_EQ(content(*doc, 0), c.joined) << c.streams[0];
  }
}

TEST(GetPageContent, PagesOwnContentsAndCommentedKids) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [10 0 R % first\n 11 0 R % second\n 12 0 R] >>");
  b.add_object(10, "<< /Type /Page /Annots [<< /Contents (note) >>] /Contents 5 0 R >>");
  b.add_object(11, "<< /Type /Page /Annots [<< /Contents (note) >>] /Contents [5 0 R 6 0 R] >>");
  b.add_object(12, "<< /Type /Page /Annots [<< /Contents (note) >>] >>");
  b.add_stream(5, "", to_bytes("five"));
  b.add_stream(6, "", to_bytes("six"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  ASSERT_EQ(doc->count_pages(), 3u);
  EXPECT_EQ(content(*doc, 0), "five\n");
  EXPECT_EQ(content(*doc, 1), "five six\n");
  EXPECT_EQ(content(*doc, 2), "");
}

// Every stream the page's /Contents names is drawn, whatever stands beside the references
// (null, a name, a nested array) and wherever comments stand in the page's dictionary.
TEST(GetPageContent, EveryStreamTheContentsNames) {
  const struct {
    const char* page;
    const char* content;
  } cases[] = {
      {"<< /Type /Page /Contents [5 0 R null 6 0 R] >>", "five six\n"},
      {"<< /Type /Page /Contents [5 0 R /N 6 0 R] >>", "five six\n"},
      {"<< /Type /Page /Contents [5 0 R [7 0 R] (8 0 R) 6 0 R] >>", "five six\n"},
      {"<< /Type /Page /Contents 30 0 R >>", "five six\n"},  // [5 0 R null 6 0 R]
      {"<< /Type /Page % >>\n /Contents 5 0 R >>", "five\n"},
      {"<< /Type /Page /Contents % 9 0 R\n 5 0 R >>", "five\n"},
      {"<< /Type /Page /Contents [5 0 R % x ]\n 6 0 R] >>", "five six\n"},
      {"<< /Type /Page /Cont#65nts 5 0 R >>", "five\n"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [10 0 R] >>");
    b.add_object(10, c.page);
    b.add_stream(5, "", to_bytes("five"));
    b.add_stream(6, "", to_bytes("six"));
    b.add_stream(7, "", to_bytes("seven"));
    b.add_object(30, "[5 0 R null 6 0 R]");
    b.set_root(1);
    b.write_xref_table();
    auto doc = open_built(b);
    ASSERT_EQ(doc->count_pages(), 1u) << c.page;
    EXPECT_EQ(content(*doc, 0), c.content) << c.page;
  }
}

TEST(GetPageContent, LongChainOfContentArraysDoesNotExhaustTheStack) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] >>");
  b.add_object(3, "<< /Type /Page /Contents 10 0 R >>");
  const int chain = 30000;
  for (int i = 0; i < chain; ++i) {
    b.add_object(10 + i, std::string("[").append(std::to_string(11 + i)).append(" 0 R]"));
  }
  b.add_stream(10 + chain, "", to_bytes("end"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = open_built(b);
  EXPECT_EQ(content(*doc, 0), "end\n");
}

}  // namespace
