/*
 * Exercises the font object helpers on KorPdfDocument: finding a Type0 font's descendant, finding
 * the font descriptor text, choosing an embedded font file stream, and opening a FreeType face
 * from a descriptor. Each case builds a one-font document whose font is object 5 and checks the
 * result against what the case records. Output parameters are given stale values before each call,
 * so the cases also show whether a helper clears them on failure.
 */
#include "fonts/font_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fonts/font_program_face.h"
#include "support/font_files.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;

std::shared_ptr<KorPdfDocument> doc_of(const std::vector<FixtureObject>& objects) {
  return korvane_test::one_font_doc(objects);
}

TEST(FontObjects, DescendantFont) {
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    int descendant;  // 0: none; -1: written in place
  };
  const Case cases[] = {
      {"only the first of the array", {{5, "<< /Subtype /Type0 /DescendantFonts [12 0 R 14 0 R] >>"},
                                       {12, "<< /Subtype /CIDFontType2 >>"}, {14, "<< /X 1 >>"}}, 12},
      {"array behind a reference", {{5, "<< /Subtype /Type0 /DescendantFonts 20 0 R >>"},
                                    {20, "[12 0 R]"}, {12, "<< /Subtype /CIDFontType0 >>"}}, 12},
      {"not a Type0 font", {{5, "<< /Subtype /TrueType /DescendantFonts [12 0 R] >>"},
                            {12, "<< /Subtype /CIDFontType2 >>"}}, 0},
      {"descendant that cannot be read", {{5, "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>"}}, 0},
      // The descendant's /Subtype comes first in the text, yet the font's own is /Type0.
      {"in place, before the font's /Subtype",
       {{5, "<< /DescendantFonts [ << /Subtype /CIDFontType2 /DW 500 >> ] /Subtype /Type0 >>"}}, -1},
  };
  for (const Case& c : cases) {
    auto doc = doc_of(c.objects);
    KorPdfObject out;
    out.num = 99;
    out.dict = "<< /Stale true >>";
    // out starts with num 99 and a dictionary, so each failing case also checks that both are
    // reset to 0 and empty.
    EXPECT_EQ(doc->resolve_type0_descendant_font(doc->read_obj(5), out), c.descendant != 0) << c.what;
    EXPECT_EQ(out.num, std::max(c.descendant, 0)) << c.what;
    if (c.descendant == 0) EXPECT_TRUE(out.dict.empty()) << c.what;
    if (c.descendant == -1) EXPECT_EQ(out.dict, "<< /Subtype /CIDFontType2 /DW 500 >>") << c.what;
  }
}

// The descriptor may be a reference or inline. An unreadable reference ends the search instead of
// moving on to a later /FontDescriptor key nested deeper in the text. A Type0 font without a
// descriptor of its own takes its descendant's.
TEST(FontObjects, DescriptorLookup) {
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::string descriptor;  // a key it holds; empty: none
  };
  const Case cases[] = {
      {"referenced", {{5, "<< /Subtype /TrueType /FontDescriptor 7 0 R >>"}, {7, "<< /Own 1 >>"}}, "/Own"},
      {"inline", {{5, "<< /Subtype /TrueType /FontDescriptor << /Inline 1 >> >>"}}, "/Inline"},
      {"an unreadable reference hides a later inline one",
       {{5, "<< /Subtype /TrueType /FontDescriptor 7 0 R /X << /FontDescriptor << /Inline 1 >> >> >>"}},
       ""},
      {"the descendant's, when the font has none",
       {{5, "<< /Subtype /Type0 /DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType2 /FontDescriptor 7 0 R >>"}, {7, "<< /Desc 1 >>"}}, "/Desc"},
      {"the font's own beats the descendant's",
       {{5, "<< /Subtype /Type0 /DescendantFonts [6 0 R] /FontDescriptor << /Own 1 >> >>"},
        {6, "<< /Subtype /CIDFontType2 /FontDescriptor 7 0 R >>"}, {7, "<< /Desc 1 >>"}}, "/Own"},
  };
  for (const Case& c : cases) {
    auto doc = doc_of(c.objects);
    std::string out = "stale";
    EXPECT_EQ(doc->resolve_font_descriptor_dict(doc->read_obj(5), out), !c.descriptor.empty()) << c.what;
    if (c.descriptor.empty()) {
      EXPECT_TRUE(out.empty()) << c.what;
    } else {
      EXPECT_NE(out.find(c.descriptor), std::string::npos) << c.what << ": " << out;
    }
    std::string cid;
    // For every case get_cid_font_descriptor_text must agree with resolve_font_descriptor_dict,
    // both in its result and in the text it writes.
    EXPECT_EQ(get_cid_font_descriptor_text(*doc, doc->read_obj(5), cid), !c.descriptor.empty());
    EXPECT_EQ(cid, out) << c.what;
  }
  // The font's own steps only, and nothing cleared first.
  auto doc = doc_of({});
  std::string out = "kept";
  get_font_descriptor_text(*doc, "<< /FontDescriptor << /Inline 1 >> >>", out);
  EXPECT_EQ(out, "kept");
}

// Entries marked true with a byte string give an object that has stream bytes, and the second
// field adds dictionary entries such as /Filter. /FontFile3 is chosen over /FontFile, the stored
// bytes come back without the ASCIIHex filter being decoded, and a Type0 font uses only its
// descendant's descriptor.
TEST(FontObjects, EmbeddedFontStream) {
  const std::string plain = "PROGRAM";
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::string stored;  // expected bytes; empty: none
  };
  const Case cases[] = {
      {"/FontFile3 before /FontFile, filters kept",
       {{5, "<< /Subtype /Type1 /FontDescriptor << /FontFile 8 0 R /FontFile3 9 0 R >> >>"},
        {8, "", true, "ONE"}, {9, "/Filter /ASCIIHexDecode", true, "54574F>"}},
       "54574F>"},
      {"composite: the descendant's descriptor only",
       {{5, "<< /Subtype /Type0 /DescendantFonts [6 0 R] /FontDescriptor << /FontFile 8 0 R >> >>"},
        {6, "<< /Subtype /CIDFontType0 /FontDescriptor << /FontFile2 9 0 R >> >>"},
        {8, "", true, "OWN"}, {9, "", true, "DESC"}},
       "DESC"},
      {"a font file without a stream", {{5, "<< /FontDescriptor << /FontFile2 8 0 R >> >>"},
                                        {8, "<< /Length 0 >>"}}, ""},
  };
  for (const Case& c : cases) {
    auto doc = doc_of(c.objects);
    const std::vector<uint8_t> got = doc->get_embedded_font_stream(5);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.stored) << c.what;
  }
  // An object number the document does not have yields no bytes.
  EXPECT_TRUE(doc_of({})->get_embedded_font_stream(77).empty());
}

// Unlike the stream lookup above, opening a face takes /FontFile before /FontFile3, and it falls
// back to the stored bytes when a filter cannot be decoded. A truncated program, together with a
// family name that matches nothing, opens no face. charmaps.ttf has 6 glyphs, which shows that the
// face came from that program.
TEST(FontObjects, ProgramFace) {
  const std::vector<unsigned char> ttf = korvane_test::read_font_fixture("charmaps.ttf");
  ASSERT_FALSE(ttf.empty());
  const std::string program(ttf.begin(), ttf.end());
  struct Case {
    const char* what;
    std::string descriptor;
    std::vector<FixtureObject> objects;
    bool opens;
  };
  const Case cases[] = {
      {"/FontFile before /FontFile3", "<< /FontFile 8 0 R /FontFile3 9 0 R >>",
       {{8, "", true, program, true}, {9, "", true, "not a font"}}, true},
      {"an undecodable filter: the stored bytes", "<< /FontFile2 8 0 R >>",
       {{8, "/Filter /JPXDecode", true, program}}, true},
      {"a corrupt program and no substitute", "<< /FontFile2 8 0 R >>",
       {{8, "", true, program.substr(0, 200)}}, false},
      {"no descriptor", "", {}, false},
  };
  for (const Case& c : cases) {
    auto doc = doc_of(c.objects);
    FontProgramFace face(*doc, thread_freetype_library(), c.descriptor, "NoSuchFamily");
    EXPECT_EQ(face.face != nullptr, c.opens) << c.what;
    if (face.face != nullptr) EXPECT_EQ(face.face->num_glyphs, 6) << c.what;
  }
  // bytes starts non-empty, so the check shows that open_font_program_face empties it when no face
  // opens. It is given a null library and a descriptor with no font file.
  std::vector<uint8_t> bytes = {1};
  auto doc = doc_of({});
  EXPECT_EQ(open_font_program_face(*doc, nullptr, "<< >>", "Helvetica", bytes), nullptr);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace KorExtract
