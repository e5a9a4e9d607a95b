#include "redact/superseded_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "pdf/object_revisions.h"
#include "pdf/page_content_writer.h"
#include "redact/drawn_streams.h"
#include "redact/stream_uses.h"
#include "support/font_fixtures.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::LengthKind;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;

std::string at(const std::vector<uint8_t>& bytes, std::pair<uint64_t, uint64_t> range) {
  return std::string(bytes.begin() + static_cast<long>(range.first),
                     bytes.begin() + static_cast<long>(range.first + range.second));
}

// Every definition of the wanted objects, in both revisions, with its data found through a
// direct, an indirect or a wrong /Length; object streams are never touched.
TEST(SupersededStreams, StreamDataOfEveryDefinition) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.add_stream(5, "", to_bytes("first endstream-free data"));
  b.add_stream(6, "", to_bytes("indirect length"), {.length = LengthKind::Indirect, .length_obj = 50});
  b.add_stream(7, "", to_bytes("wrong length"), {.length = LengthKind::Wrong, .wrong_length = 3});
  b.add_object_stream(8, {{20, "<< /A 1 >>"}});
  b.add_stream(9, "", to_bytes("not wanted"));
  b.set_root(1);
  b.write_xref_table();
  b.add_stream(5, "", to_bytes("second revision"));
  b.write_xref_table();
  auto doc = KorExtract::KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_TRUE(doc);
  const auto ranges = korvane::stream_data_ranges(*doc, {5, 6, 7, 8});
  std::vector<std::string> found;
  std::vector<uint8_t> bytes(doc->data, doc->data + doc->size);
  for (const auto& r : ranges) found.push_back(at(bytes, r));
  // The wrong length falls back to the data up to "endstream", its line end included.
  EXPECT_EQ(found, (std::vector<std::string>{"first endstream-free data", "second revision",
                                             "indirect length", "wrong length\n"}));
}

// Definitions are found through the cross-reference data only: headers quoted inside other
// streams (an uncompressed PDF attachment reusing the outer numbers, a stream that quotes an
// object) and numbers too large for any object are no definitions.
TEST(SupersededStreams, OnlyCrossReferencedDefinitions) {
  const std::string quoted = "4 0 obj\n<< /Length 12 >>\nstream\nQUOTED BYTES\nendstream\nendobj";
  const std::string attachment =
      "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n4 0 obj\n<< /Length 22 >>\nstream\n"
      "BT (INNER PAGE) Tj ET\nendstream\nendobj\n9999999999 0 obj\n<< >>\nstream\nX\nendstream"
      "\nendobj\n%%EOF\n";
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.add_stream(4, "", to_bytes("first revision"));
  b.add_stream(6, "/Type /EmbeddedFile", to_bytes(attachment));
  b.add_stream(7, "", to_bytes(quoted + " (9999999999 0 obj) Tj"));
  b.set_root(1);
  b.write_xref_table();
  b.add_stream(4, "", to_bytes("second revision"));
  b.write_xref_table();
  auto doc = KorExtract::KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_TRUE(doc);
  std::vector<uint8_t> bytes(doc->data, doc->data + doc->size);
  std::vector<std::string> found;
  for (const auto& r : korvane::stream_data_ranges(*doc, {4})) found.push_back(at(bytes, r));
  EXPECT_EQ(found, (std::vector<std::string>{"first revision", "second revision"}));
}

// A file whose tables are gone is read from the headers the repair scan found; those places
// are the definitions.
TEST(SupersededStreams, RepairedFileUsesTheScannedPlaces) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.add_stream(4, "", to_bytes("only definition"));
  b.add_raw("trailer\n<< /Root 1 0 R >>\nstartxref\n999999\n%%EOF\n");
  auto doc = KorExtract::KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_TRUE(doc);
  std::vector<uint8_t> bytes(doc->data, doc->data + doc->size);
  const auto ranges = korvane::stream_data_ranges(*doc, {4, 5});
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(at(bytes, ranges[0]), "only definition");
}

// The update defines the superseded objects as null and blanks the given ranges of the file's
// own bytes in place: same length, offsets valid, the file still opens.
TEST(SupersededStreams, UpdateBlanksAndNulls) {
  auto doc = korvane_test::pages_doc(
      {"/MediaBox [0 0 200 200] /Contents 30 0 R", "/MediaBox [0 0 200 200] /Contents 30 0 R",
       "/MediaBox [0 0 200 200] /Contents [31 0 R 32 0 R]"},
      {{30, "", true, "BT (shared) Tj ET"},
       {31, "", true, "BT (SECRET one) Tj ET", true},
       {32, "", true, "BT (SECRET two) Tj ET"},
       {40, "/Subtype /Form /BBox [0 0 9 9]", true, "BT (FORM SECRET) Tj ET"}});
  ASSERT_TRUE(doc);
  const KorExtract::PageContentMap pages{{0, {'q', ' ', 'Q'}}, {2, {'q', ' ', 'Q'}}};
  const KorExtract::StreamBytesMap forms{{40, {'Q'}}};
  KorExtract::ObjectRevisions revisions(*doc);
  const std::set<int> drawn =
      korvane::streams_drawn_in_any_revision(*doc, revisions, {0, 2}, {}).drawn;
  EXPECT_EQ(drawn, (std::set<int>{30, 31, 32}));
  const korvane::KorStreamUses uses = korvane::find_stream_uses(*doc, {0, 2}, {}, drawn, {});
  EXPECT_EQ(uses.used, std::set<int>{30});
  const KorExtract::SupersededData superseded =
      korvane::find_superseded_data(*doc, revisions, drawn, uses.used, {40});
  // 30 is still drawn by page 1; 31 and 32 are no longer drawn; the form is rewritten.
  EXPECT_EQ(superseded.null_objects, (std::vector<std::pair<int, int>>{{31, 0}, {32, 0}}));
  EXPECT_EQ(superseded.blanked.size(), 3u);

  const std::vector<uint8_t> original(doc->data, doc->data + doc->size);
  const std::vector<uint8_t> out =
      KorExtract::save_pages_content_update(*doc, pages, forms, superseded);
  ASSERT_GT(out.size(), original.size());
  const std::string text(out.begin(), out.end());
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_NE(text.find("shared"), std::string::npos);
  EXPECT_NE(text.find("\n31 0 obj\nnull\nendobj\n", original.size()), std::string::npos);
  EXPECT_NE(text.find("\n32 0 obj\nnull\nendobj\n", original.size()), std::string::npos);
  // Outside the blanked ranges the original bytes are untouched.
  size_t changed = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    if (out[i] != original[i]) {
      ++changed;
      EXPECT_EQ(out[i], ' ');
    }
  }
  size_t blanked = 0;
  for (const auto& r : superseded.blanked) blanked += r.second;
  EXPECT_LE(changed, blanked);
  EXPECT_GT(changed, 0u);

  auto reopened = KorExtract::KorPdfDocument::open_from_memory(out);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->count_pages(), 3u);
  EXPECT_EQ(reopened->read_obj(31).body.find("null") != std::string::npos, true);
  const auto page1 = reopened->get_page_content(1);
  EXPECT_NE(std::string(page1.begin(), page1.end()).find("shared"), std::string::npos);

  // Without superseded data the writer gives the original bytes as a prefix.
  const std::vector<uint8_t> plain = doc->save_multiple_pages_content_incremental_to_bytes(pages, forms);
  ASSERT_GE(plain.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), plain.begin()));
}

}  // namespace
