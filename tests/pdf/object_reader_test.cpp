#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "support/pdf_builder.h"

using namespace KorExtract;
using namespace korvane_test;

namespace {

TEST(ReadObj, PlainObjectFromBuilder) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "[1 2 3]", 3);
  auto doc = make_document(b);
  KorPdfObject one = doc->read_obj(1);
  EXPECT_EQ(one.num, 1);
  EXPECT_EQ(one.dict, "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(one.body, "<< /Type /Catalog /Pages 2 0 R >>\n");
  EXPECT_FALSE(one.has_stream);
  KorPdfObject two = doc->read_obj(2);
  EXPECT_EQ(two.gen, 3);
  EXPECT_EQ(two.body, "[1 2 3]\n");
  EXPECT_TRUE(two.dict.empty());
  EXPECT_EQ(doc->object_cache.size(), 2u);

  KorPdfObject missing = doc->read_obj(77);
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(missing.num, 77);
  EXPECT_EQ(doc->object_cache.count(77), 0u);
}

// An offset that does not hold its object's header (another object, garbage, nothing) is
// a damaged entry: the object is taken from where the header scan finds it, else it is missing.
TEST(ReadObj, WrongOffsetsAreRepairedByTheHeaderScan) {
  PdfBuilder b;
  b.add_object(5, "(five)");
  b.add_raw("garbage here\n");
  b.add_object(6, "(six)");
  const uint64_t five = b.offsets().at(5);
  const uint64_t garbage = five + std::string("5 0 obj\n(five)\nendobj\n").size();
  struct Case {
    int id;
    uint64_t offset;
    const char* body;  // empty: missing
  } cases[] = {
      {5, five, "(five)\n"},
      {6, five, "(six)\n"},      // another object's header
      {6, garbage, "(six)\n"},   // no header at all
      {6, b.size() + 9, "(six)\n"},  // past the end
      {9, five, ""},             // nowhere in the file: missing, not object 5
  };
  for (const auto& c : cases) {
    auto doc = make_document(b.bytes(), {{c.id, c.offset}});
    KorPdfObject o = doc->read_obj(c.id);
    EXPECT_EQ(o.body, c.body) << c.id << " at " << c.offset;
    EXPECT_EQ(o.num, c.id);
  }

  // Opening: a catalog and a page whose table offsets are wrong still give the page tree.
  PdfBuilder f;
  f.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.add_object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  f.add_object(3, "<< /Type /Page /Parent 2 0 R >>");
  f.add_object(4, "<< /Type /Page /Parent 2 0 R >>");
  f.set_root(1);
  f.override_offset(1, 3);
  f.override_offset(4, f.offsets().at(3));
  f.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(f.bytes());
  EXPECT_EQ(doc->page_ids, (std::vector<int>{3, 4}));
}

TEST(ReadObj, EndobjRightAfterHeaderIsMissing) {
  auto doc = make_document(to_bytes("%PDF-1.4\n1 0 obj\nendobj\n"), {{1, 9}});
  KorPdfObject o = doc->read_obj(1);
  EXPECT_TRUE(o.body.empty());
  EXPECT_TRUE(o.dict.empty());
  EXPECT_TRUE(o.empty());
  EXPECT_TRUE(doc->object_cache.empty());
}

TEST(ReadObjFromOffset, HeaderWindowAndBounds) {
  std::string pad(124, ' ');
  std::string near = pad + "1 0 obj (a) endobj";        // "obj" starts 128 bytes in
  std::string far = pad + "   1 0 obj (a) endobj";      // 131 bytes in
  auto doc_near = make_document(to_bytes(near), {});
  auto doc_far = make_document(to_bytes(far), {});
  EXPECT_EQ(doc_near->read_obj_from_offset(1, 0).body, "(a) ");
  EXPECT_TRUE(doc_far->read_obj_from_offset(1, 0).empty());
  EXPECT_TRUE(doc_near->read_obj_from_offset(1, near.size() - 2).empty());
  EXPECT_TRUE(doc_near->read_obj_from_offset(1, near.size()).empty());
  EXPECT_TRUE(doc_near->read_obj_from_offset(1, SIZE_MAX).empty());

  // No "endobj": the body runs to the end of the bytes, which carry no terminator.
  auto truncated = make_document(to_bytes("1 0 obj\n<< /A 1 >> 12"), {{1, 0}});
  KorPdfObject t = truncated->read_obj(1);
  EXPECT_EQ(t.body, "<< /A 1 >> 12");
  EXPECT_EQ(t.dict, "<< /A 1 >>");
  // Header without a valid number: the requested number stays.
  auto odd = make_document(to_bytes("x 0 obj 7 endobj"), {{4, 0}});
  EXPECT_EQ(odd->read_obj_from_offset(4, 0).num, 4);
  EXPECT_EQ(odd->read_obj_from_offset(4, 0).body, "7 ");
}

TEST(ReadObjFromOffset, DataStartAfterStreamKeyword) {
  struct Case {
    const char* eol;
    const char* data;
  } cases[] = {{"\r\n", "ABC"}, {"\n", "ABC"}, {"\r", "ABC"}, {" ", " ABC"}};
  for (const auto& c : cases) {
    PdfBuilder b;
    StreamOptions opts;
    opts.after_keyword = c.eol;
    opts.length = LengthKind::Wrong;
    opts.wrong_length = 3;
    b.add_stream(1, "", to_bytes("ABC"), opts);
    auto doc = make_document(b);
    EXPECT_EQ(to_string(doc->read_obj(1).stream).substr(0, 3), std::string(c.data).substr(0, 3))
        << "eol " << static_cast<int>(c.eol[0]);
  }
}

// Where the data ends for each kind of declared length.
TEST(ReadObjFromOffset, LengthCases) {
  struct Case {
    const char* name;
    std::string file;
    bool has_stream;
    std::string data;
  } cases[] = {
      {"exact", "1 0 obj\n<< /Length 4 >>\nstream\nABCD\r\n endstream\nendobj\n", true, "ABCD"},
      // No "endstream" after the declared length: the data runs on to it.
      {"shorter than the data", "1 0 obj\n<< /Length 4 >>\nstream\nABCDxyz\nendstream\nendobj\n",
       true, "ABCDxyz\n"},
      {"shorter, no endstream before the next object",
       "1 0 obj\n<< /Length 2 >>\nstream\nABCD\nendobj\n2 0 obj\n(endstream)\nendobj\n", true,
       "AB"},
      {"zero", "1 0 obj\n<< /Length 0 >>\nstream\nABCD\nendstream\nendobj\n", true, "ABCD\n"},
      {"zero, endstream at once", "1 0 obj\n<< /Length 0 >>\nstream\nendstream\nendobj\n", false, ""},
      {"zero, no endstream", "1 0 obj\n<< /Length 0 >>\nstream\nABCD", false, ""},
      {"too long", "1 0 obj\n<< /Length 999 >>\nstream\nABCD\nendstream\nendobj\n", true, "ABCD\n"},
      // Longer than the data, yet inside the file: the data ends at its own "endstream", and
      // the objects after it stay out of it.
      {"too long, objects follow",
       "1 0 obj\n<< /Length 60 >>\nstream\nABCD\nendstream\nendobj\n2 0 obj\n<< /Length 3 >>\n"
       "stream\nXYZ\nendstream\nendobj\n3 0 obj\n(three)\nendobj\n",
       true, "ABCD\n"},
      {"too long by a few bytes",
       "1 0 obj\n<< /Length 8 >>\nstream\nABCD\nendstream\nendobj\n2 0 obj\n(two)\nendobj\n", true,
       "ABCD\n"},
      {"negative", "1 0 obj\n<< /Length -4 >>\nstream\nABCD\nendstream\nendobj\n", true, "ABCD\n"},
      {"missing", "1 0 obj\n<< /Filter /X >>\nstream\nABCD\nendstream\nendobj\n", true, "ABCD\n"},
      {"not a number", "1 0 obj\n<< /Length /X >>\nstream\nAB\nendstream\nendobj\n", true, "AB\n"},
      {"beyond long", "1 0 obj\n<< /Length 99999999999999999999 >>\nstream\nAB\nendstream\nendobj\n",
       true, "AB\n"},
      {"beyond int", "1 0 obj\n<< /Length 4294967298 >>\nstream\nAB\nendstream\nendobj\n", true, "AB\n"},
      {"missing, no endstream", "1 0 obj\n<< >>\nstream\nABCD", true, "ABCD"},
  };
  for (const auto& c : cases) {
    auto doc = make_document(to_bytes(c.file), {{1, 0}});
    KorPdfObject o = doc->read_obj(1);
    EXPECT_EQ(o.has_stream, c.has_stream) << c.name;
    EXPECT_EQ(to_string(o.stream), c.data) << c.name;
  }
}

TEST(ReadObjFromOffset, BodyEndsAtEndobjAfterData) {
  // The data holds "endobj"; the body must not end inside it.
  std::string f = "1 0 obj\n<< /Length 12 >>\nstream\nxx endobj yy\nendstream\nendobj\n";
  auto doc = make_document(to_bytes(f), {{1, 0}});
  KorPdfObject o = doc->read_obj(1);
  EXPECT_EQ(to_string(o.stream), "xx endobj yy");
  EXPECT_EQ(o.body, "<< /Length 12 >>\nstream\nxx endobj yy\nendstream\n");
  EXPECT_EQ(o.dict, "<< /Length 12 >>");
}

// A Type 1 font program declares /Length1, /Length2 and /Length3 before /Length: the stream's
// length is the one of the key "/Length" itself.
TEST(ReadObjFromOffset, LengthKeyIsNotLength1) {
  std::string program(300, 'F');
  PdfBuilder b;
  b.add_stream(1, "/Length1 5000 /Length2 3 /Length3 0", to_bytes(program));
  auto doc = make_document(b);
  KorPdfObject o = doc->read_obj(1);
  EXPECT_EQ(o.stream.size(), 300u);

  // "/Length" followed directly by a delimiter still counts.
  auto tight = make_document(to_bytes("1 0 obj<</Length1 9/Length 4>>stream\nABCD\nendstream endobj"),
                             {{1, 0}});
  EXPECT_EQ(to_string(tight->read_obj(1).stream), "ABCD");
}

TEST(ReadObjFromOffset, IndirectLength) {
  PdfBuilder b;
  StreamOptions opts;
  opts.length = LengthKind::Indirect;
  opts.length_obj = 7;
  b.add_stream(3, "/Filter /X", to_bytes("payload bytes"), opts);
  auto doc = make_document(b);
  EXPECT_EQ(to_string(doc->read_obj(3).stream), "payload bytes");

  // A reference to the object itself is read as a direct number: its object number.
  auto self = make_document(to_bytes("2 0 obj << /Length 2 0 R >> stream\nAB\nendstream endobj"),
                            {{2, 0}});
  EXPECT_EQ(to_string(self->read_obj(2).stream), "AB");

  // Length object that holds no number: the data ends at "endstream".
  std::string f = "2 0 obj << /Length 3 0 R >> stream\nABCD\nendstream endobj 3 0 obj /X endobj";
  auto bad = make_document(to_bytes(f), {{2, 0}, {3, f.find("3 0 obj")}});
  EXPECT_EQ(to_string(bad->read_obj(2).stream), "ABCD\n");
}

TEST(ReadObjFromOffset, IndirectLengthCycleEnds) {
  // 1's length lives in stream 2, whose length lives in 1: resolved at the first level only.
  std::string f1 = "1 0 obj << /Length 2 0 R >> stream\nAAAA\nendstream endobj\n";
  std::string f2 = "2 0 obj << /Length 1 0 R >> stream\n3\nendstream endobj\n";
  auto doc = make_document(to_bytes(f1 + f2), {{1, 0}, {2, f1.size()}});
  KorPdfObject one = doc->read_obj(1);
  // Reading 2 for the length meets the indirect /Length of 2 and ends it at "endstream"; 2's
  // body does not start with a number, so 1's data also ends at its "endstream".
  EXPECT_EQ(to_string(one.stream), "AAAA\n");
  EXPECT_EQ(to_string(doc->read_obj(2).stream), "3\n");
}

// Thousands of objects without a usable /Length must not each keep the rest of the file.
TEST(ReadObjFromOffset, MissingLengthsCostLinearMemory) {
  PdfBuilder b;
  StreamOptions missing;
  missing.length = LengthKind::Missing;
  const int count = 3000;
  for (int i = 1; i <= count; ++i) b.add_stream(i, "", to_bytes("0123456789"), missing);
  auto doc = make_document(b);
  size_t total = 0;
  for (int i = 1; i <= count; ++i) total += doc->read_obj(i).stream.size();
  EXPECT_EQ(total, static_cast<size_t>(count) * 11);  // data and its end-of-line
}

// A body never runs past the next object header, whether or not an "endobj" follows later.
TEST(ReadObjFromOffset, BodyEndsAtTheNextHeader) {
  std::string f;
  std::map<int, uint64_t> offsets;
  const int count = 3000;
  for (int i = 1; i <= count; ++i) {
    offsets[i] = f.size();
    f += std::to_string(i) + " 0 obj\n<< /K " + std::to_string(i) + " >>\n";
  }
  auto doc = make_document(to_bytes(f), offsets);
  size_t total = 0;
  for (int i = 1; i <= count; ++i) total += doc->read_obj(i).body.size();
  EXPECT_LT(total, f.size());
  EXPECT_EQ(doc->read_obj(2).body, "<< /K 2 >>\n");
  EXPECT_EQ(doc->read_obj(count).body, "<< /K 3000 >>\n");

  // Streams without "endstream" or "endobj" stop there too.
  std::string g = "1 0 obj << >> stream\nAAAA\n2 0 obj << >> stream\nBBBB";
  auto streams = make_document(to_bytes(g), {{1, 0}, {2, g.find("2 0 obj")}});
  EXPECT_EQ(to_string(streams->read_obj(1).stream), "AAAA\n");
  EXPECT_EQ(to_string(streams->read_obj(2).stream), "BBBB");

  // Many headers and a single distant "endobj" or "endstream": each object still ends at the
  // next header, so the texts together stay linear in the file's size.
  std::string far;
  std::map<int, uint64_t> far_offsets;
  for (int i = 1; i <= count; ++i) {
    far_offsets[i] = far.size();
    far += std::to_string(i) + (i % 2 ? " 0 obj\n<< /K 1 >>\n" : " 0 obj\n<< >> stream\nDATA\n");
  }
  far += "endstream\nendobj\n";
  auto distant = make_document(to_bytes(far), far_offsets);
  size_t far_total = 0;
  for (int i = 1; i <= count; ++i) {
    KorPdfObject o = distant->read_obj(i);
    far_total += o.body.size() + o.stream.size();
  }
  EXPECT_LT(far_total, 2 * far.size());  // a stream's body holds its data too
  EXPECT_EQ(distant->read_obj(1).body, "<< /K 1 >>\n");
  EXPECT_EQ(to_string(distant->read_obj(2).stream), "DATA\n");
  EXPECT_EQ(to_string(distant->read_obj(count).stream), "DATA\n");

  // A header inside a word or after a non-space byte does not count.
  std::string h = "1 0 obj (x) x2 0 obj [5 0 obj";
  auto words = make_document(to_bytes(h), {{1, 0}});
  EXPECT_EQ(words->read_obj(1).body, "(x) x2 0 obj [5 0 obj");
}

// Keywords inside literal strings and comments are text; only a header that begins a line
// still ends an object whose string never closes.
TEST(ReadObjFromOffset, KeywordsInStringsAndCommentsAreText) {
  struct Case {
    const char* object;
    const char* body;
  } cases[] = {
      {"1 0 obj\n<< /Lang (see 1 0 obj) /K 2 >>\nendobj\n", "<< /Lang (see 1 0 obj) /K 2 >>\n"},
      {"1 0 obj\n<< /T (endobj) /K 2 >>\nendobj\n", "<< /T (endobj) /K 2 >>\n"},
      {"1 0 obj\n<< /T (a stream \\) 3 0 obj) /K 2 >>\nendobj\n",
       "<< /T (a stream \\) 3 0 obj) /K 2 >>\n"},
      {"1 0 obj\n<< /T (x\n4 0 obj) >>\nendobj\n", "<< /T (x\n"},
      {"1 0 obj\n<< /K 2 % 5 0 obj endobj\n>>\nendobj\n", "<< /K 2 % 5 0 obj endobj\n>>\n"},
      {"1 0 obj\n<< /T (never closed >>\n2 0 obj\n<< >>\nendobj\n", "<< /T (never closed >>\n"},
  };
  for (const auto& c : cases) {
    auto doc = make_document(to_bytes(c.object), {{1, 0}});
    EXPECT_EQ(doc->read_obj(1).body, c.body) << c.object;
  }

  // The catalog keeps its page tree.
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Lang (see 1 0 obj) /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  b.set_root(1);
  b.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  EXPECT_EQ(doc->page_ids, std::vector<int>{3});
}

// "stream" and "endobj" end an object's dictionary only as keywords that begin a token: the
// bytes of a name, or the inside of a longer word, are text.
TEST(ReadObjFromOffset, KeywordsInsideNamesAreText) {
  const struct {
    const char* object;
    const char* body;
    bool stream;
  } cases[] = {
      {"1 0 obj\n<< /PieceInfo << /Data /Downstream >> /K 2 >>\nendobj\n",
       "<< /PieceInfo << /Data /Downstream >> /K 2 >>\n", false},
      {"1 0 obj\n<< /BaseFont /BitstreamVeraSans-Roman >>\nendobj\n",
       "<< /BaseFont /BitstreamVeraSans-Roman >>\n", false},
      {"1 0 obj\n<< /upstream 1 /stream 2 >>\nendobj\n", "<< /upstream 1 /stream 2 >>\n",
       false},
      {"1 0 obj\n<< /BM /Blendobj /K 2 >>\nendobj\n", "<< /BM /Blendobj /K 2 >>\n", false},
      {"1 0 obj\n<< /K 2 >> upstream x\nendobj\n", "<< /K 2 >> upstream x\n", false},
      // The keyword itself, written against a delimiter or run on into what follows.
      {"1 0 obj\n<< /K 2 >>endobj\n", "<< /K 2 >>", false},
      {"1 0 obj\n<< /K 2 >>\nendobj2 0 obj\n<< >>\nendobj\n", "<< /K 2 >>\n", false},
      {"1 0 obj\n<< /Length 2 /F /Downstream >>stream\nab\nendstream\nendobj\n",
       "<< /Length 2 /F /Downstream >>stream\nab\nendstream\n", true},
  };
  for (const auto& c : cases) {
    auto doc = make_document(to_bytes(c.object), {{1, 0}});
    const KorPdfObject obj = doc->read_obj(1);
    EXPECT_EQ(obj.body, c.body) << c.object;
    EXPECT_EQ(obj.has_stream, c.stream) << c.object;
    EXPECT_EQ(obj.stream.size(), c.stream ? 2u : 0u) << c.object;
  }
}

// Comments inside an object's header, and between its "obj" and its value, are white space:
// to the reader at an offset, to the check of a recorded offset and to the header scan.
TEST(ReadObj, CommentsInHeaders) {
  const struct {
    const char* object;
    const char* dict;
  } cases[] = {
      {"3 0 % note\nobj\n<< /A 1 >>\nendobj\n", "<< /A 1 >>"},
      {"3 0 obj % <<\n<< /A 1 >>\nendobj\n", "<< /A 1 >>"},
      {"3 % a\r0 % b obj\r\nobj << /A 1 >> endobj\n", "<< /A 1 >>"},
      {"3 0 obj\n% << /B 2 >>\n<< /A % >>\n 1 >>\nendobj\n", "<< /A % >>\n 1 >>"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("%PDF-1.4\n") + c.object;
    auto listed = make_document(to_bytes(text), {{3, 9}});
    const KorPdfObject obj = listed->read_obj(3);
    EXPECT_EQ(obj.num, 3) << c.object;
    EXPECT_EQ(obj.dict, c.dict) << c.object;
    // Found without cross-reference data too.
    auto repaired = KorPdfDocument::open_from_memory(to_bytes(text));
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(repaired->read_obj(3).dict, c.dict) << c.object;
  }
  // A number inside the comment is no header's.
  auto doc = KorPdfDocument::open_from_memory(to_bytes("%PDF-1.4\n% 5 6\nobj (x) endobj\n"));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->read_obj(5).empty());
}

// A string or comment that never closes hides the end of an object only for a bounded span:
// objects on one line, each with an unclosed string or a comment, stay linear in total size.
TEST(ReadObjFromOffset, UnclosedStringsAndCommentsCostLinearMemory) {
  const std::string filler(2000, 'x');
  auto doc = make_document(to_bytes("1 0 obj << /T (open endobj " + filler + " >>"), {{1, 0}});
  EXPECT_EQ(doc->read_obj(1).body, "<< /T (open ");

  for (const char* opener : {"(", "%"}) {
    std::string f;
    std::map<int, uint64_t> offsets;
    const int count = 3000;
    for (int i = 1; i <= count; ++i) {
      offsets[i] = f.size();
      f += std::to_string(i) + " 0 obj << /K " + opener + " >> endobj ";
    }
    auto one_line = make_document(to_bytes(f), offsets);
    size_t total = 0;
    for (int i = 1; i <= count; ++i) total += one_line->read_obj(i).body.size();
    EXPECT_LT(total, f.size() + count * (KorExtract::limits::kMaxHiddenObjectEnd + 64)) << opener;
  }
}

TEST(ReadObj, OffsetWinsOverObjectStreamWhenReadable) {
  PdfBuilder b;
  b.add_object_stream(10, {{4, "(packed)"}});
  b.add_object(4, "(direct)");
  auto doc = make_document(b);
  EXPECT_EQ(doc->read_obj(4).body, "(direct)\n");

  // An offset that leads nowhere, and no header of the object elsewhere: the object stream
  // is tried.
  PdfBuilder packed_only;
  packed_only.add_object_stream(10, {{4, "(packed)"}});
  auto offsets = packed_only.offsets();
  offsets[4] = packed_only.size();
  auto fallback = make_document(packed_only.bytes(), offsets, packed_only.packed());
  EXPECT_EQ(fallback->read_obj(4).body, "(packed)");
}

// The cache hands out one shared object per number; a missing object is not kept.
TEST(ReadObj, SharedObjectsAreTheCachedOnes) {
  PdfBuilder b;
  b.add_stream(3, "/Type /XObject", to_bytes("q Q"));
  auto doc = make_document(b);
  const auto first = doc->read_shared_obj(3);
  EXPECT_EQ(first.get(), doc->read_shared_obj(3).get());
  EXPECT_EQ(first->stream, to_bytes("q Q"));
  EXPECT_EQ(doc->read_obj(3).body, first->body);
  const auto missing = doc->read_shared_obj(8);
  EXPECT_TRUE(missing->empty());
  EXPECT_EQ(missing->num, 8);
  EXPECT_EQ(doc->object_cache.count(8), 0u);
}

// read_obj_dict gives what read_obj's dict would. A stream object whose dictionary stands
// before "stream" is not read in full, so it does not go into the cache; others are read.
TEST(ReadObj, DictOfAnObjectWithoutItsData) {
  PdfBuilder b;
  b.add_stream(3, "/Subtype /Image", to_bytes("abc"));
  b.add_object(4, "<< /Subtype /Form >>");
  b.add_object_stream(10, {{5, "<< /Packed true >>"}});
  b.add_raw("6 0 obj\nstream\n<< /InData 1 >>\nendstream\nendobj\n");  // no dict before "stream"
  // "stream" inside the string is text; the stream's own keyword follows the dictionary.
  b.add_raw("7 0 obj\n<< /Unclosed (x >>\nstream\nab) >>\nstream\nab\nendstream\nendobj\n");
  b.add_raw("8 0 obj\n<< /Type /XObject >>\nendobj\n");
  auto offsets = b.offsets();
  const std::string text(b.bytes().begin(), b.bytes().end());
  offsets[6] = text.find("6 0 obj");
  offsets[7] = text.find("7 0 obj");
  offsets[8] = text.find("8 0 obj");
  offsets[9] = offsets[8];  // another object's header: no object
  struct Case {
    int id;
    bool cached;  // whether the peek leaves the object in the cache
  } cases[] = {{3, false}, {4, true}, {5, true}, {6, true}, {7, false}, {8, true}, {9, false},
               {42, false}};
  for (const auto& c : cases) {
    auto reference = make_document(b.bytes(), offsets, b.packed());
    auto peeked = make_document(b.bytes(), offsets, b.packed());
    EXPECT_EQ(peeked->read_obj_dict(c.id), reference->read_obj(c.id).dict) << c.id;
    EXPECT_EQ(peeked->object_cache.count(c.id), c.cached ? 1u : 0u) << c.id;
  }
  // A cached object's dict is taken from the cache.
  auto doc = make_document(b.bytes(), offsets, b.packed());
  doc->read_obj(3);
  EXPECT_EQ(doc->read_obj_dict(3), "<< /Subtype /Image /Length 3 >>");
}

TEST(ReadObj, ManyThreadsSeeTheSameObjects) {
  PdfBuilder b;
  std::vector<PackedObject> packed;
  for (int i = 1; i <= 60; ++i) b.add_object(i, "<< /Index " + std::to_string(i) + " >>");
  for (int i = 61; i <= 120; ++i) packed.push_back({i, "<< /Packed " + std::to_string(i) + " >>"});
  b.add_object_stream(200, {packed.begin(), packed.begin() + 30}, {.flate = true});
  b.add_object_stream(201, {packed.begin() + 30, packed.end()}, {.flate = true});
  for (int i = 121; i <= 160; ++i) {
    StreamOptions o;
    o.length = LengthKind::Indirect;
    o.length_obj = i + 1000;
    b.add_stream(i, "/Filter /FlateDecode", flate_encode(to_bytes("stream " + std::to_string(i))), o);
  }
  auto reference = make_document(b);
  std::vector<KorPdfObject> expected;
  for (int i = 1; i <= 160; ++i) expected.push_back(reference->read_obj(i));

  auto doc = make_document(b);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 160; ++k) {
          int i = 1 + (k * 7 + t * 13) % 160;
          KorPdfObject o = doc->read_obj(i);
          const KorPdfObject& e = expected[i - 1];
          if (o.body != e.body || o.dict != e.dict || o.stream != e.stream || o.num != e.num)
            ++mismatches[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_EQ(doc->objstm_cache.size(), 2u);
  EXPECT_EQ(expected[70].body, "<< /Packed 71 >>");
  EXPECT_EQ(to_string(expected[130].stream), to_string(flate_encode(to_bytes("stream 131"))));
}

TEST(PdfBuilder, EncodersMatchKnownBytes) {
  EXPECT_EQ(to_string(ascii_hex_encode(to_bytes("\x01\xAB"))), "01AB>");
  EXPECT_EQ(to_string(ascii85_encode(to_bytes("Man "))), "9jqo^~>");
  EXPECT_EQ(to_string(ascii85_encode(Bytes{0, 0, 0, 0, 'a'})), "z@/~>");
  EXPECT_EQ(run_length_encode(to_bytes("aaab")), (Bytes{254, 'a', 0, 'b', 128}));
  EXPECT_EQ(png_predict(Bytes{1, 2, 3, 4}, 2, 1, 8, 2), (Bytes{2, 1, 2, 2, 2, 2}));
  EXPECT_EQ(png_predict(Bytes{1, 2, 4, 8}, 2, 1, 8, 1), (Bytes{1, 1, 1, 1, 4, 4}));
}

TEST(PdfBuilder, XrefTableOffsetsPointAtHeaders) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog >>");
  b.add_object(3, "(x)");
  b.set_root(1);
  b.write_xref_table();
  b.add_object(3, "(y)");
  b.write_xref_table();
  std::string text = to_string(b.bytes());
  for (auto& [num, off] : b.offsets())
    EXPECT_EQ(text.compare(off, std::to_string(num).size() + 6, std::to_string(num) + " 0 obj"), 0);
  EXPECT_NE(text.find("/Prev "), std::string::npos);
  EXPECT_EQ(text.substr(b.last_xref_offset(), 4), "xref");
  auto doc = make_document(b);
  EXPECT_EQ(doc->read_obj(3).body, "(y)\n");
  EXPECT_EQ(doc->root_id, 1);
}

}  // namespace
