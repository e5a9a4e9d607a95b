/*
 * Tests how the cross-reference sections of a file are found and read, and how each object's
 * definitions across revisions are told apart. Files are built byte by byte with RawPdf or by
 * PdfBuilder. describe turns a FileSections into one line listing chain sections first, then
 * sections found off the chain, each with its entries, so every case states its whole expected
 * shape as a string. XrefSectionReader is tested on one section at a time. ObjectRevisions is
 * tested on which definitions exist for a number and which one each revision's reader sees.
 */
#include "pdf/xref_sections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/file_sections.h"
#include "pdf/limits.h"
#include "pdf/object_headers.h"
#include "pdf/object_revisions.h"
#include "support/pdf_builder.h"
#include "support/raw_pdf.h"

namespace {

using KorExtract::FileSections;
using KorExtract::KorPdfDocument;
using KorExtract::KorPdfObject;
using KorExtract::ObjectRevisions;
using KorExtract::XrefSection;
using KorExtract::XrefSectionEntry;
using KorExtract::XrefSectionKind;
using korvane_test::be;
using korvane_test::PdfBuilder;
using korvane_test::RawPdf;
using korvane_test::to_bytes;
using korvane_test::to_string;

const char* const kCatalog = "<< /Type /Catalog >>";

std::shared_ptr<KorPdfDocument> open(const std::string& file) {
  return KorPdfDocument::open_from_memory(to_bytes(file));
}

// "3" an entry in use whose offset holds its object's header ("3!" one that misses it), "3.2"
// with generation 2; "3f.1" free, generation 1; "3>9:2" packed in object stream 9 at index 2.
std::string describe(const XrefSectionEntry& e, const KorPdfDocument& doc) {
  const std::string num = std::to_string(e.num);
  // Generation 0 is left out, so "3" means generation 0 and "3.2" means generation 2.
  const std::string gen = e.gen != 0 ? "." + std::to_string(e.gen) : "";
  switch (e.type) {
    case XrefSectionEntry::Type::free:
      return num + "f" + gen;
    case XrefSectionEntry::Type::in_use:
      // An in-use entry is marked "!" when its offset does not hold the header of that very object
      // number.
      return num + (KorExtract::object_header_at(doc.data, doc.size, e.offset, e.num) ? "" : "!") +
             gen;
    case XrefSectionEntry::Type::packed:
      // Packed entries show their stream and index but no generation.
      return num + ">" + std::to_string(e.stream) + ":" + std::to_string(e.index);
  }
  // Reached only for a type outside the three enumerators.
  return "?";
}

// Each section in the order of sections(): "off" when it is off the chain from "startxref",
// its kind ("~" when damaged) and its entries; "damaged" in front when the chain is.
std::string describe(const FileSections& fs, const KorPdfDocument& doc) {
  std::string out = fs.damaged() ? "damaged " : "";
  for (size_t i = 0; i < fs.sections().size(); ++i) {
    const XrefSection& s = fs.sections()[i];
    if (i > 0) out += " | ";
    // Sections at or past chain_end() were found off the chain from startxref, so sections() keeps
    // chain sections in front.
    if (i >= fs.chain_end()) out += "off ";
    out += s.kind == XrefSectionKind::table ? "table" : "stream " + std::to_string(s.stream_num);
    // A damaged section is still listed, with the entries that were read from it.
    if (s.damaged) out += "~";
    out += ":";
    for (const XrefSectionEntry& e : s.entries) out += " " + describe(e, doc);
  }
  return out;
}

// A stream object holding a whole PDF file as it is stored: a file quoted in this one.
std::string quoted_file() {
  RawPdf inner;
  inner.obj(1, kCatalog);
  // The inner file's offsets count from its own first byte, so once it is quoted they name nothing
  // in the outer file.
  const size_t x =
      inner.table("0 2\n" + RawPdf::entry(0, 'f', 65535) + RawPdf::entry(inner.off[1], 'n'),
                  "<< /Size 2 /Root 1 0 R >>");
  inner.startxref(x);
  // Object 2's row gives inner.s.size() as read before the stream is added, which is the offset of
  // this cross-reference stream itself.
  const size_t xs = inner.xref_stream(
      2, "/W [1 2 1] /Index [1 2]",
      be(1, 1) + be(inner.off[1], 2) + be(0, 1) + be(1, 1) + be(inner.s.size(), 2) + be(0, 1));
  inner.startxref(xs);
  // Stored as an embedded file stream whose /Length covers the whole inner file, keywords and all.
  return "<< /Type /EmbeddedFile /Length " + std::to_string(inner.s.size()) + " >>\nstream\n" +
         inner.s + "\nendstream";
}

// A link written as ten digits, so that it can be set once the section it names is written.
const std::string kLater = "0000000000";
void set_link(std::string& s, size_t at) {
  const std::string digits = std::to_string(at);
  // The width stays the same, so no byte after the link moves: at 1234 writes 0000001234. Only the
  // first placeholder is replaced, and at must have at most ten digits.
  s.replace(s.find(kLater), kLater.size(), std::string(10 - digits.size(), '0') + digits);
}

// The sections every shape of file holds, on the chain from "startxref" and off it.
TEST(FileSections, SectionShapes) {
  struct Case {
    const char* name;
    std::function<std::string()> file;
    std::string sections;
  };
  const std::vector<Case> cases = {
      {"table: in use, free, generations",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(2, "(two)", 2);
         // Object 0's free entry, generation 65535, shows in no entries string below, while object
         // 3's free entry does.
         p.startxref(p.table("0 4\n" + RawPdf::entry(0, 'f', 65535) + RawPdf::entry(p.off[1], 'n') +
                                 RawPdf::entry(p.off[2], 'n', 2) + RawPdf::entry(0, 'f', 1),
                             "<< /Size 4 /Root 1 0 R >>"));
         return p.s;
       },
       "table: 1 2.2 3f.1"},
      {"stream: free, in use and packed rows",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         const size_t self = p.s.size();
         // Rows: 1 at its offset; 2 free, next 0, generation 3; 3 packed in stream 9 at index 2; 4
         // at self, where this stream object is written.
         p.startxref(p.xref_stream(4, "/W [1 2 1] /Index [1 4] /Root 1 0 R",
                                   be(1, 1) + be(p.off[1], 2) + be(0, 1) + be(0, 1) + be(0, 2) +
                                       be(3, 1) + be(2, 1) + be(9, 2) + be(2, 1) + be(1, 1) +
                                       be(self, 2) + be(0, 1)));
         return p.s;
       },
       "stream 4: 1 2f.3 3>9:2 4"},
      {"hybrid: the table, its /XRefStm stream, then /Prev",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(2, "(one)");
         const size_t x1 = p.table("0 3\n" + RawPdf::entry(0, 'f', 65535) +
                                       RawPdf::entry(p.off[1], 'n') + RawPdf::entry(p.off[2], 'n'),
                                   "<< /Size 3 /Root 1 0 R >>");
         p.obj(2, "(two)");
         const size_t xs =
             p.xref_stream(6, "/W [1 2 1] /Index [5 1]", be(2, 1) + be(9, 2) + be(0, 1));
         // The newest table lists only the second copy of object 2; its /XRefStm stream lists 5
         // packed in 9, and its /Prev leads to the first table, in that order.
         p.startxref(p.table(p.listing({2}), "<< /Size 10 /Root 1 0 R /Prev " + std::to_string(x1) +
                                                 " /XRefStm " + std::to_string(xs) + " >>"));
         return p.s;
       },
       "table: 2 | stream 6: 5>9:0 | table: 1 2"},
      {"a loop of /Prev and /XRefStm: each section once",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         // This /Prev is a placeholder, set below to x2's offset so the two sections point at each
         // other; x2 names x1 both by /Prev and by /XRefStm.
         const size_t x1 = p.table(p.listing({1}), "<< /Root 1 0 R /Prev " + kLater + " >>");
         p.obj(2, "(two)");
         const size_t x2 = p.table(p.listing({2}), "<< /Prev " + std::to_string(x1) + " /XRefStm " +
                                                       std::to_string(x1) + " >>");
         set_link(p.s, x2);
         p.startxref(x2);
         return p.s;
       },
       "damaged table: 2 | table: 1"},
      {"a whole save appended without /Prev",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(2, "(old)");
         p.startxref(p.table(p.listing({1, 2}), "<< /Size 3 /Root 1 0 R >>"));
         p.obj(1, kCatalog);
         p.obj(2, "(new)");
         // A second complete table with its own startxref and no /Prev: the older table can be
         // reached only by scanning.
         p.startxref(p.table(p.listing({1, 2}), "<< /Size 3 /Root 1 0 R >>"));
         return p.s;
       },
       "table: 1 2 | off table: 1 2"},
      {"an earlier chain and stream off the /Prev chain",
       [] {
         PdfBuilder b;
         b.add_object(1, kCatalog);
         b.add_object(2, "(one)");
         b.set_root(1);
         b.write_xref_table();
         b.add_object_stream(20, {{2, "(two)"}});
         b.write_xref_stream(21);
         // whole starts from b's bytes, a table and cross-reference stream 21 packing object 2 in
         // stream 20, and adds a full table with no /Prev; in the expected text the later of the
         // two off-chain sections comes first.
         PdfBuilder whole(to_string(b.bytes()));
         whole.add_object(1, kCatalog);
         whole.add_object(2, "(three)");
         whole.set_root(1);
         whole.write_xref_table();
         return to_string(whole.bytes());
       },
       "table: 1 2 | off stream 21: 2>20:0 20 21 | off table: 1 2"},
      {"not sections: keywords that do not begin a line, a file quoted in a stream",
       [] {
         RawPdf p;
         // "xref" inside a string and "startxref xref" after a %, neither at the start of a line,
         // begin no section.
         p.obj(1, "<< /Type /Catalog /Note (xref\n) >> % startxref xref");
         // Object 3 quotes a whole file, whose table and stream are not taken as this file's.
         p.obj(3, quoted_file());
         p.startxref(p.table(p.listing({1, 3}), "<< /Size 4 /Root 1 0 R >>"));
         return p.s;
       },
       "table: 1 3"},
      {"damaged entries and stream data that does not decode",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(2, "(two)");
         // One good entry, then a line that is no entry: the table counts as damaged but keeps
         // object 1.
         const size_t x1 = p.table("1 2\n" + RawPdf::entry(p.off[1], 'n') + "not an entry\n",
                                   "<< /Root 1 0 R >>");
         // Rows stored as they are, though /Filter says otherwise: read as stored.
         p.startxref(p.xref_stream(
             5, "/W [1 2 1] /Index [2 1] /Filter /FlateDecode /Prev " + std::to_string(x1),
             be(1, 1) + be(p.off[2], 2) + be(0, 1)));
         return p.s;
       },
       "damaged stream 5~: 2 | table~: 1"},
      {"a table without a trailer ends the chain",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         const size_t x1 = p.table(p.listing({1}), "<< /Root 1 0 R >>");
         p.obj(2, "(two)");
         const size_t x2 = p.s.size();
         // The would-be /Prev sits in a comment where the trailer should be, so it is not followed
         // and x1 is found only by scanning.
         p.s += "xref\n2 1\n" + RawPdf::entry(p.off[2], 'n') + "% no trailer /Prev " +
                std::to_string(x1) + "\n";
         p.startxref(x2);
         return p.s;
       },
       "damaged table: 2 | off table: 1"},
      {"startxref pointing nowhere: the tables are found off the chain",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(2, "(two)");
         // Object 2's entry is one byte past its header, hence "2!" below.
         p.table("0 3\n" + RawPdf::entry(0, 'f', 65535) + RawPdf::entry(p.off[1], 'n') +
                     RawPdf::entry(p.off[2] + 1, 'n'),
                 "<< /Size 3 /Root 1 0 R >>");
         // Offset 7 holds no section, so the chain is damaged and the table is found off it.
         p.startxref(7);
         return p.s;
       },
       "damaged off table: 1 2!"},
      {"a section off the chain whose entries find no object is none",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         // Offset 3 holds no header of object 1, so this off-chain table finds no object and is
         // not listed.
         p.table("1 1\n" + RawPdf::entry(3, 'n'), "<< /Size 2 >>");
         p.startxref(p.table(p.listing({1}), "<< /Size 2 /Root 1 0 R >>"));
         return p.s;
       },
       "table: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open(c.file());
    const FileSections fs(*doc);
    EXPECT_EQ(describe(fs, *doc), c.sections);
  }
}

// The chain walk gives each section its dictionary and links; the reader reads one section.
TEST(XrefSectionReader, ReadsOneSection) {
  RawPdf p;
  p.obj(1, kCatalog);
  const size_t x1 = p.table(p.listing({1}), "<< /Root 1 0 R >>");
  const size_t x2 =
      p.table(p.listing({1}), "<< /Root 1 0 R /Prev " + std::to_string(x1) + " /XRefStm 99 >>");
  p.obj(4, "<< /Length 1 >>\nstream\nx\nendstream");
  p.startxref(x2);
  auto doc = open(p.s);
  KorExtract::XrefSectionReader reader(*doc);
  const XrefSection s = reader.read(x2 - 1);  // white space before the keyword
  EXPECT_EQ(s.kind, XrefSectionKind::table);
  // offset keeps the position asked for, while start is where the xref keyword was found after the
  // white space.
  EXPECT_EQ(s.offset, x2 - 1);
  EXPECT_EQ(s.start, x2);
  // end is the position just past the trailer's closing >>, here its newline.
  EXPECT_EQ(p.s.substr(s.end - 2, 3), ">>\n");
  EXPECT_EQ(s.dict, "<< /Root 1 0 R /Prev " + std::to_string(x1) + " /XRefStm 99 >>");
  EXPECT_EQ(s.prev, x1);
  EXPECT_EQ(s.xrefstm, 99u);
  EXPECT_EQ(s.entries.size(), 1u);
  // Its kind, dictionary and links alone, as an update's trailer wants them.
  const XrefSection head = reader.read(x2, false);
  EXPECT_EQ(head.kind, XrefSectionKind::table);
  EXPECT_EQ(head.dict, s.dict);
  EXPECT_EQ(head.prev, x1);
  EXPECT_TRUE(head.entries.empty());
  // A stream object of another type is no section, though its dictionary is given.
  const XrefSection other = reader.read(p.off[4]);
  EXPECT_EQ(other.kind, XrefSectionKind::none);
  EXPECT_FALSE(other.usable());
  EXPECT_EQ(other.dict, "<< /Length 1 >>");
  // There is nothing to read at the end of the file.
  EXPECT_EQ(reader.read(p.s.size()).kind, XrefSectionKind::none);
}

// Entries past the bound are left out and their section counts as damaged: a stream of a few
// bytes may declare a million rows.
TEST(FileSections, EntriesStopAtTheBound) {
  // With /W [0 1 0] each one-byte row is a whole entry; flate shrinks the 300000 rows to a few
  // bytes.
  const std::string rows(300000, '\x01');
  const korvane_test::Bytes packed = korvane_test::flate_encode(to_bytes(rows));
  RawPdf p;
  p.obj(1, kCatalog);
  p.startxref(p.xref_stream(2, "/W [0 1 0] /Index [1 300000] /Filter /FlateDecode /Root 1 0 R",
                            std::string(packed.begin(), packed.end())));
  auto doc = open(p.s);
  const FileSections fs(*doc);
  ASSERT_EQ(fs.sections().size(), 1u);
  // The cap depends on the file's size, not on what /Index declares.
  EXPECT_EQ(fs.sections()[0].entries.size(), KorExtract::limits::max_xref_entries(p.s.size()));
  EXPECT_TRUE(fs.sections()[0].damaged);
  // One damaged section marks the whole set damaged.
  EXPECT_TRUE(fs.damaged());
}

// What a definition holds, read: a stream's data, the type of an object or cross-reference
// stream, or the object's text.
std::string describe(const KorPdfObject& obj) {
  if (obj.empty()) return "<empty>";
  if (!obj.has_stream) return KorExtract::trim_whitespace(obj.body);
  const std::string type = KorExtract::find_name_after_key(obj.dict, "/Type");
  // Streams of these two types are named by type; other streams show their data after "S:".
  if (type == "XRef" || type == "ObjStm") return "/" + type;
  return "S:" + std::string(obj.stream.begin(), obj.stream.end());
}

// A first revision: the catalog, and stream num holding "old".
PdfBuilder with_old_stream(int num) {
  PdfBuilder b;
  b.add_object(1, kCatalog);
  // Stream num holds "old", so a later definition of the same number can be told apart from it.
  b.add_stream(num, "", to_bytes("old"));
  b.set_root(1);
  b.write_xref_table();
  return b;
}

std::string stream_object(const std::string& data, const std::string& length = "") {
  // length, when given, is written as is, for example "6 0 R" for a reference; otherwise the
  // data's size is used.
  return "<< /Length " + (length.empty() ? std::to_string(data.size()) : length) + " >>\nstream\n" +
         data + "\nendstream";
}

// Every definition of an object in any revision, told apart by where it is and each read as
// the reader of its revision reads it.
TEST(ObjectRevisions, DefinitionsByPlace) {
  struct Case {
    const char* name;
    std::function<std::string()> file;
    int num;
    std::vector<std::string> read;  // each definition read, in the order of their places
  };
  const std::vector<Case> cases = {
      {"a content stream number reused for a dictionary",
       [] {
         PdfBuilder b = with_old_stream(7);
         // In the second revision the same number is a plain dictionary.
         b.add_object(7, "<< /K 1 >>");
         b.write_xref_table();
         return to_string(b.bytes());
       },
       7,
       {"S:old", "<< /K 1 >>"}},
      {"freed, then reused with generation 1",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(5, stream_object("old"));
         const size_t x1 = p.table(p.listing({1, 5}), "<< /Root 1 0 R >>");
         // The middle section frees 5 with generation 1; a free entry adds no definition.
         const size_t x2 = p.table("5 1\n" + RawPdf::entry(0, 'f', 1),
                                   "<< /Root 1 0 R /Prev " + std::to_string(x1) + " >>");
         p.obj(5, "<< /K 1 >>", 1);
         // Object 5 comes back with generation 1 at its new offset.
         p.startxref(p.table("5 1\n" + RawPdf::entry(p.off[5], 'n', 1),
                             "<< /Root 1 0 R /Prev " + std::to_string(x2) + " >>"));
         return p.s;
       },
       5,
       {"S:old", "<< /K 1 >>"}},
      {"freed in the newest section: the earlier definition stays",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(5, "(five)");
         const size_t x1 = p.table(p.listing({1, 5}), "<< /Root 1 0 R >>");
         // The newest section frees 5; its earlier definition is still found.
         p.startxref(p.table("5 1\n" + RawPdf::entry(0, 'f', 1),
                             "<< /Root 1 0 R /Prev " + std::to_string(x1) + " >>"));
         return p.s;
       },
       5,
       {"(five)"}},
      {"a content stream number reused for an object stream",
       [] {
         PdfBuilder b = with_old_stream(8);
         // Object stream 8 takes the content stream's number.
         b.add_object_stream(8, {{9, "(nine)"}});
         b.write_xref_stream(10);
         return to_string(b.bytes());
       },
       8,
       {"S:old", "/ObjStm"}},
      {"a content stream number reused for the cross-reference stream",
       [] {
         PdfBuilder b = with_old_stream(8);
         b.add_object(9, "(nine)");
         // The cross-reference stream itself is written as object 8.
         b.write_xref_stream(8);
         return to_string(b.bytes());
       },
       8,
       {"S:old", "/XRef"}},
      {"two revisions pack the object into object streams of one number",
       [] {
         PdfBuilder b;
         b.add_object(1, kCatalog);
         b.add_object_stream(20, {{3, "(one)"}});
         b.set_root(1);
         b.write_xref_stream(30);
         // Both revisions use object stream number 20; each object 3 is read from its own
         // revision's stream 20.
         b.add_object_stream(20, {{3, "(two)"}});
         b.write_xref_stream(31);
         return to_string(b.bytes());
       },
       3,
       {"(one)", "(two)"}},
      {"an earlier revision off the /Prev chain",
       [] {
         PdfBuilder b;
         b.add_object(1, kCatalog);
         b.add_object(2, "(old)");
         b.set_root(1);
         b.write_xref_table();
         // A whole file appended without /Prev, so the older revision is off the chain but its
         // definition still counts.
         PdfBuilder whole(to_string(b.bytes()));
         whole.add_object(1, kCatalog);
         whole.add_object(2, "(new)");
         whole.set_root(1);
         whole.write_xref_table();
         return to_string(whole.bytes());
       },
       2,
       {"(old)", "(new)"}},
      {"a /Length given by reference that a later revision redefines",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         // /Length is 6 0 R: "AB endstream CD" has 15 bytes, as object 6 says here.
         p.obj(5, stream_object("AB endstream CD", "6 0 R"));
         p.obj(6, "15");
         const size_t x1 = p.table(p.listing({1, 5, 6}), "<< /Root 1 0 R >>");
         // The later revision sets 6 to 2, but object 5 is read with its own revision's length of
         // 15, keeping the keyword inside the data.
         p.obj(6, "2");
         p.startxref(p.table(p.listing({6}), "<< /Root 1 0 R /Prev " + std::to_string(x1) + " >>"));
         return p.s;
       },
       5,
       {"S:AB endstream CD"}},
      {"an entry of the chain that misses its object: the headers stand in",
       [] {
         RawPdf p;
         p.obj(1, kCatalog);
         p.obj(2, "(two)");
         p.startxref(
             p.table("1 2\n" + RawPdf::entry(p.off[1], 'n') + RawPdf::entry(p.off[2] + 3, 'n'),
                     "<< /Root 1 0 R >>"));
         return p.s;
       },
       2,
       {"(two)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open(c.file());
    ObjectRevisions revisions(*doc);
    std::vector<std::string> read;
    for (const ObjectRevisions::Definition& def : revisions.definitions(c.num)) {
      // Each definition is read through read(), as the reader of that definition's revision reads
      // it.
      read.push_back(describe(revisions.read(c.num, def)));
    }
    EXPECT_EQ(read, c.read);
  }
}

// A reader of each revision reads its own version: through its chain of tables, streams and
// object streams, on the /Prev chain or off it.
TEST(ObjectRevisions, EachRevisionReadsItsOwnVersion) {
  PdfBuilder b;
  b.add_object(1, kCatalog);
  b.add_object(4, "(one)");
  b.set_root(1);
  // Object 4 gets four revisions: a table, a cross-reference stream packing it in stream 20,
  // another table, then a whole file appended without /Prev.
  b.write_xref_table();
  b.add_object_stream(20, {{4, "(two)"}});
  b.write_xref_stream(21);
  b.add_object(4, "(three)");
  b.write_xref_table();
  PdfBuilder whole(to_string(b.bytes()));
  whole.add_object(1, kCatalog);
  whole.add_object(4, "(four)");
  whole.set_root(1);
  whole.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(whole.bytes());
  ObjectRevisions revisions(*doc);
  std::vector<std::string> read;
  // Index 0 of sections() is the newest section here, so the versions come out newest first.
  for (size_t s = 0; s < revisions.sections().sections().size(); ++s) {
    for (const ObjectRevisions::Definition& def : revisions.definitions_in(s, 4)) {
      read.push_back(describe(revisions.read(4, def)));
    }
  }
  EXPECT_EQ(read, (std::vector<std::string>{"(four)", "(three)", "(two)", "(one)"}));
  // Object 1 is written once in each file part: each revision finds its own part's.
  const std::vector<ObjectRevisions::Definition> catalogs = revisions.definitions(1);
  ASSERT_EQ(catalogs.size(), 2u);
  // Section 3, the oldest, sees the first catalog; section 0, the newest, sees its own.
  EXPECT_EQ(revisions.definitions_in(3, 1), std::vector<ObjectRevisions::Definition>{catalogs[0]});
  EXPECT_EQ(revisions.definitions_in(0, 1), std::vector<ObjectRevisions::Definition>{catalogs[1]});
}

}  // namespace
