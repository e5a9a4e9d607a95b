// Saving documents that nothing changed: a full file of one section whose objects are the
// current versions copied from the input, and the object-by-object writer for every document
// that does not qualify.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdfium/fpdf.h"
#include "pdfium/verbatim_save.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using korvane_test::to_string;

struct Sink {
  FPDF_FILEWRITE header;
  Bytes bytes;
};

int collect(FPDF_FILEWRITE* header, const void* data, unsigned long size) {
  auto* sink = reinterpret_cast<Sink*>(header);
  const auto* p = static_cast<const uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), p, p + size);
  return 1;
}

// The bytes opened and saved again; empty when either step fails.
Bytes resaved(const Bytes& input) {
  FPDF_InitLibrary();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(input.data(), input.size(), nullptr);
  if (doc == nullptr) return {};
  Sink sink{{1, collect}, {}};
  const bool saved = FPDF_SaveAsCopy(doc, &sink.header, 0) != 0;
  FPDF_CloseDocument(doc);
  return saved ? sink.bytes : Bytes{};
}

size_t occurrences(const Bytes& bytes, const std::string& word) {
  const std::string text = to_string(bytes);
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>";

// The current version of object num as the module's own reader finds it in bytes.
KorExtract::KorPdfObject object_in(const Bytes& bytes, int num) {
  return KorExtract::KorPdfDocument::open_from_memory(bytes)->read_obj(num);
}

TEST(VerbatimSave, UpdatedFileWithObjectStreamsBecomesOneSection) {
  // Catalog and page tree packed, the page and its content plain; an update then replaces
  // the content, leaving the old version in the file.
  PdfBuilder b;
  b.add_object_stream(10, {{1, kCatalog}, {2, kPages}});
  b.add_object(3, kPage);
  b.add_stream(4, "", to_bytes("% first version\n0 0 10 10 re f\n"));
  b.set_root(1);
  b.write_xref_stream(11);
  b.add_stream(4, "", to_bytes("% second version\n20 20 10 10 re f\n"));
  b.write_xref_table();

  const Bytes out = resaved(b.bytes());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(occurrences(out, "startxref"), 1u);
  EXPECT_EQ(occurrences(out, "/Prev"), 0u);
  EXPECT_EQ(occurrences(out, "/Type /XRef"), 1u);  // the new section only
  EXPECT_EQ(occurrences(out, "% first version"), 0u);
  EXPECT_EQ(occurrences(out, "/Type /ObjStm"), 1u);  // kept packed, not written out
  EXPECT_EQ(to_string(out).compare(0, 9, "%PDF-1.7\n"), 0);

  const auto doc = KorExtract::KorPdfDocument::open_from_memory(out);
  EXPECT_EQ(doc->count_pages(), 1u);
  EXPECT_EQ(doc->read_obj(2).body.find("/Count 1") != std::string::npos, true);
  EXPECT_EQ(to_string(doc->read_obj(4).stream), "% second version\n20 20 10 10 re f\n");
  // Saved again, the file comes back as it is.
  EXPECT_EQ(resaved(out), out);
}

// One plain object that must come back whole, in a file with a classic table.
struct ObjectCase {
  const char* name;
  std::string body;    // object 5, or its stream dictionary entries
  std::string stream;  // stream data; empty for an object without stream
  korvane_test::LengthKind length = korvane_test::LengthKind::Direct;
  long long wrong_length = 0;
};

TEST(VerbatimSave, ObjectsComeBackWhole) {
  using korvane_test::LengthKind;
  const std::vector<ObjectCase> cases = {
      {"string holding endobj", "<< /Note (x endobj y) >>", ""},
      {"number", "42", ""},
      {"stream with endobj in its data", "", "q endstream endobj Q"},
      {"indirect length", "", "0 0 5 5 re f", LengthKind::Indirect},
      {"length too short", "", "0 0 5 5 re f", LengthKind::Wrong, 3},
      {"length past the data", "", "0 0 5 5 re f", LengthKind::Wrong, 400},
      {"no length", "", "0 0 5 5 re f", LengthKind::Missing},
  };
  for (const ObjectCase& c : cases) {
    PdfBuilder b("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    b.add_object(1, kCatalog);
    b.add_object(2, kPages);
    b.add_object(3, kPage);
    b.add_stream(4, "", to_bytes("0 0 1 1 re f"));
    if (c.stream.empty()) {
      b.add_object(5, c.body);
    } else {
      korvane_test::StreamOptions options;
      options.length = c.length;
      options.wrong_length = c.wrong_length;
      b.add_stream(5, "/Kind /Test", to_bytes(c.stream), options);
    }
    b.set_root(1);
    b.write_xref_table();

    const Bytes out = resaved(b.bytes());
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_EQ(to_string(out).compare(0, 9, "%PDF-1.4\n"), 0) << c.name;
    EXPECT_EQ(occurrences(out, "startxref"), 1u) << c.name;
    const KorExtract::KorPdfObject before = object_in(b.bytes(), 5);
    const KorExtract::KorPdfObject after = object_in(out, 5);
    EXPECT_EQ(after.body, before.body) << c.name;
    EXPECT_EQ(after.stream, before.stream) << c.name;
  }
}

// Streams whose /Length misses their data and that have no "endstream" of their own, the only
// one at the end of the file: each stream's end is looked for only up to the next object. Each
// search to the end of the file found that one and copied every object with all the objects
// after it (tens of megabytes here); the document now goes to the object writer instead.
TEST(VerbatimSave, StreamEndsAreSoughtBeforeTheNextObject) {
  PdfBuilder b("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  b.add_object(1, kCatalog);
  b.add_object(2, kPages);
  b.add_object(3, kPage);
  b.add_stream(4, "", to_bytes("0 0 1 1 re f"));
  constexpr int kStreams = 2000;
  std::string table = "xref\n0 5\n0000000000 65535 f \n";
  for (int num = 1; num <= 4; ++num) table += korvane_test::xref_entry_line(b.offsets().at(num));
  table += "10 " + std::to_string(kStreams) + "\n";
  for (int i = 0; i < kStreams; ++i) {
    table += korvane_test::xref_entry_line(b.size());
    b.add_raw(std::to_string(10 + i) + " 0 obj\n<< /Length 0 >>\nstream\nq Q\n");
  }
  b.add_raw("endstream\nendobj\n");
  const size_t xref = b.size();
  b.add_raw(table + "trailer\n<< /Size " + std::to_string(10 + kStreams) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");

  FPDF_InitLibrary();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(b.bytes().data(), b.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  std::vector<unsigned char> bytes;
  EXPECT_FALSE(KvFpdf::write_verbatim(doc, bytes));
  EXPECT_EQ(bytes.size(), 0u);
  FPDF_CloseDocument(doc);

  // A stream whose /Length misses its data but whose own "endstream" comes before the next
  // object is still copied whole.
  PdfBuilder one("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  one.add_object(1, kCatalog);
  one.add_object(2, kPages);
  one.add_object(3, kPage);
  korvane_test::StreamOptions wrong;
  wrong.length = korvane_test::LengthKind::Wrong;
  wrong.wrong_length = 0;
  one.add_stream(4, "", to_bytes("0 0 1 1 re f"), wrong);
  one.add_object(5, "(after)");
  one.set_root(1);
  one.write_xref_table();
  doc = FPDF_LoadMemDocument64(one.bytes().data(), one.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(KvFpdf::write_verbatim(doc, bytes));
  FPDF_CloseDocument(doc);
  EXPECT_EQ(to_string(object_in(bytes, 4).stream), to_string(object_in(one.bytes(), 4).stream));
  EXPECT_EQ(object_in(bytes, 5).body, "(after)\n");
}

TEST(VerbatimSave, LinearizationDictionaryIsLeftOut) {
  PdfBuilder b;
  b.add_object(6, "<< /Linearized 1 /L 1000 /O 3 /E 500 /N 1 /T 900 /H [100 50] >>");
  b.add_object(1, kCatalog);
  b.add_object(2, kPages);
  b.add_object(3, kPage);
  b.add_stream(4, "", to_bytes("0 0 1 1 re f"));
  b.set_root(1);
  b.write_xref_table();
  const Bytes out = resaved(b.bytes());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(occurrences(out, "/Linearized"), 0u);
  EXPECT_EQ(KorExtract::KorPdfDocument::open_from_memory(out)->count_pages(), 1u);
}

TEST(VerbatimSave, MisplacedObjectsGoThroughTheObjectWriter) {
  // The index points into the middle of the page object: copying bytes from there would
  // write garbage, so the document is written object by object after repair.
  PdfBuilder b;
  b.add_object(1, kCatalog);
  b.add_object(2, kPages);
  b.add_object(3, kPage);
  b.add_stream(4, "", to_bytes("0 0 1 1 re f"));
  b.set_root(1);
  b.override_offset(3, b.offsets().at(3) + 4);
  b.write_xref_table();
  const Bytes out = resaved(b.bytes());
  ASSERT_FALSE(out.empty());
  const auto doc = KorExtract::KorPdfDocument::open_from_memory(out);
  EXPECT_EQ(doc->count_pages(), 1u);
  EXPECT_NE(doc->read_obj(3).body.find("/MediaBox"), std::string::npos);
}

TEST(VerbatimSave, ASaveThatCannotBeReadBackFails) {
  // A repaired file whose trailer names an encryption dictionary but no /ID: the object
  // writer copied /Encrypt into a file that then asked for a password, and reported success.
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) +
                       "/fuzz/corpus/verbatim_save_fuzz/encrypt_without_id_repaired.pdf",
                   std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FPDF_InitLibrary();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(input.data(), input.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_CloseDocument(doc);
  const Bytes out = resaved(input);
  if (out.empty()) return;  // refused: the caller learns the save failed
  FPDF_DOCUMENT again = FPDF_LoadMemDocument64(out.data(), out.size(), nullptr);
  EXPECT_NE(again, nullptr) << "a save reported as done cannot be opened";
  FPDF_CloseDocument(again);
}

}  // namespace

namespace {

struct Reserved {
  Bytes bytes;
  int calls = 0;
  bool refuse = false;
};

unsigned char* reserve_into(void* user, size_t size) {
  auto* reserved = static_cast<Reserved*>(user);
  ++reserved->calls;
  if (reserved->refuse) return nullptr;
  reserved->bytes.assign(size, 0xEE);  // every byte must be written over
  return reserved->bytes.data();
}

}  // namespace

// Written straight into the caller's memory, a save gives the bytes the block sink gets, by
// either writer; memory refused fails the save as memory, after one request.
TEST(VerbatimSave, SaveIntoCallersMemory) {
  PdfBuilder plain;
  plain.add_object(1, kCatalog);
  plain.add_object(2, kPages);
  plain.add_object(3, kPage);
  plain.add_stream(4, "", to_bytes("0 0 1 1 re f"));
  plain.set_root(1);
  plain.write_xref_table();
  // The same objects behind a cross-reference offset that points nowhere: opened by repair,
  // written object by object.
  std::string broken = to_string(plain.bytes());
  const size_t startxref = broken.rfind("startxref\n") + 10;
  broken.replace(startxref, broken.find('\n', startxref) - startxref, "9");
  const struct {
    const char* label;
    Bytes input;
  } cases[] = {{"copied whole", plain.bytes()}, {"written again", to_bytes(broken)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes expected = resaved(c.input);
    ASSERT_FALSE(expected.empty());
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(c.input.data(), c.input.size(), nullptr);
    ASSERT_NE(doc, nullptr);
    Reserved reserved;
    EXPECT_TRUE(KvFpdf_SaveAsCopyInto(doc, reserve_into, &reserved));
    EXPECT_EQ(reserved.calls, 1);
    EXPECT_EQ(reserved.bytes, expected);
    Reserved refused;
    refused.refuse = true;
    EXPECT_FALSE(KvFpdf_SaveAsCopyInto(doc, reserve_into, &refused));
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_MEMORY);
    FPDF_CloseDocument(doc);
  }
}
