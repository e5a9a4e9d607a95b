// Reading an object's bounds and save-relevant entries from its bytes: where it ends must be
// where the library's parser ends it, and any shape the parser might read otherwise is left
// to the parser.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pdfium/object_scan.h"

namespace {

using KvFpdf::scan_plain_object;
using KvFpdf::ScannedObject;

// Passes the string's bytes and its full size, with offset as the point where the scan starts
// looking for the "N G obj" header; most cases start at the text's first byte.
std::optional<ScannedObject> scan(const std::string& text, size_t offset = 0) {
  return scan_plain_object(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                           offset);
}

// Each row holds one object text and the fields the scan must report for it; an empty end_marker
// marks the row as a stream, and data then locates where the stream's bytes begin.
struct ReadCase {
  const char* label;
  std::string text;
  std::string end_marker;  // the object ends just before it; empty: a stream
  std::string data;        // the stream's first bytes, for a stream
  // Expected /Length: -1 in every row without a stream, otherwise the direct integer the
  // dictionary gives, such as 5 for "/Length 5".
  int64_t length;
  // True only for the row whose own top-level /Type is /XRef; the row with /XRef inside a nested
  // dictionary expects false.
  bool xref_stream;
  bool object_stream;
};

TEST(ObjectScan, ReadsPlainObjects) {
  const ReadCase cases[] = {
      {"dictionary", "7 0 obj\n<< /Type /Page /Kids [1 0 R] >>\nendobj\nNEXT", "\nNEXT", "",
       -1, false, false},
      {"no space around keywords", "7 0 obj<</A<</B[1 2]>>>>endobj NEXT", " NEXT", "", -1, false,
       false},
      {"string holding endobj, brackets and an escaped parenthesis",
       "7 0 obj << /T (a\\) endobj >> (b) [) /U <0a 1B> >> endobj NEXT", " NEXT", "", -1, false,
       false},
      {"comment holding the dictionary's end", "7 0 obj << /A 1 % >> endobj\n>> endobj NEXT",
       " NEXT", "", -1, false, false},
      {"integer object", "7 0 obj 12 endobj NEXT", " NEXT", "", -1, false, false},
      {"array of references", "7 0 obj [1 0 R 2 3 0 R -4 5.5 /N null] endobj NEXT", " NEXT", "",
       -1, false, false},
      {"stream after LF", "7 0 obj << /Length 5 >> stream\nDATA-endstream", "", "DATA-", 5,
       false, false},
      {"stream after CR LF", "7 0 obj << /Length 3 /Filter /FlateDecode >>\nstream\r\nXYZ", "",
       "XYZ", 3, false, false},
      {"cross-reference stream", "7 0 obj << /Type /XRef /Length 2 >>\nstream\nXX", "", "XX", 2,
       true, false},
      {"object stream", "7 0 obj << /Type /ObjStm /N 2 /First 9 /Length 2 >>\nstream\n%%", "",
       "%%", 2, false, true},
      {"nested /Type is not the object's", "7 0 obj << /A << /Type /XRef >> >> endobj NEXT",
       " NEXT", "", -1, false, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<ScannedObject> object = scan(c.text);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->num, 7);
    EXPECT_EQ(object->gen, 0);
    // For a stream, stream_data is the offset of the first data byte and end stays 0. In "stream
    // after CR LF", find("XYZ") gives the offset just past "stream\r\n", so both line ending bytes
    // are skipped.
    if (c.end_marker.empty()) {
      EXPECT_EQ(object->stream_data, c.text.find(c.data));
      EXPECT_EQ(object->end, 0u);
    } else {
      EXPECT_EQ(object->stream_data, 0u);
      // For other objects, end is the offset just past "endobj", where the marker begins, so bytes
      // after the keyword are not part of the object. rfind takes the marker's last occurrence,
      // which in these rows is the one after the real endobj.
      EXPECT_EQ(object->end, c.text.rfind(c.end_marker));
    }
    EXPECT_EQ(object->length, c.length);
    EXPECT_EQ(object->xref_stream, c.xref_stream);
    EXPECT_EQ(object->object_stream, c.object_stream);
  }
}

// Starting at offset 2 places the scan on the space before the CR LF, so the whitespace and the "%
// note" comment line must be skipped before "12 3 obj" is read.
TEST(ObjectScan, HeaderAfterWhiteSpaceAndItsNumbers) {
  const std::string text = "xx \r\n% note\n 12 3 obj null endobj";
  // "null" alone is left to the parser; a dictionary is read.
  EXPECT_FALSE(scan(text, 2).has_value());
  // Same prefix with an empty dictionary as the body: the scan succeeds and reports the two-digit
  // number and the non-zero generation from the header.
  const std::optional<ScannedObject> object = scan("xx \r\n% note\n 12 3 obj <<>> endobj", 2);
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->num, 12);
  EXPECT_EQ(object->gen, 3);
}

// Each text here must give nullopt, not a partial result, so the parser reads it instead; the rows
// cover ambiguous /Length and /Type values, bad stream line endings, malformed tokens, missing
// terminators and nesting 40 levels deep.
TEST(ObjectScan, LeavesOtherShapesToTheParser) {
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"indirect /Length", "7 0 obj << /Length 8 0 R >> stream\nDATA"},
      {"real /Length", "7 0 obj << /Length 5.0 >> stream\nDATA"},
      {"negative /Length", "7 0 obj << /Length -5 >> stream\nDATA"},
      {"two /Length entries", "7 0 obj << /Length 4 /Length 5 >> stream\nDATA"},
      {"indirect /Type", "7 0 obj << /Type 9 0 R >> endobj"},
      {"escaped key", "7 0 obj << /Typ#65 /XRef >> endobj"},
      {"escaped /Type value", "7 0 obj << /Type /X#52ef >> endobj"},
      {"linearization dictionary", "7 0 obj << /Linearized 1 /L 100 >> endobj"},
      {"stream then CR alone", "7 0 obj << /Length 4 >> stream\rDATA"},
      {"stream then space", "7 0 obj << /Length 4 >> stream \nDATA"},
      {"stream after an array", "7 0 obj [1 2] stream\nDATA"},
      {"no endobj", "7 0 obj << /A 1 >> 8 0 obj << >> endobj"},
      {"endobj run into a word", "7 0 obj << >> endobjx"},
      {"unknown keyword in an array", "7 0 obj [1 foo] endobj"},
      {"R after one integer", "7 0 obj [1 R] endobj"},
      {"R after a signed integer", "7 0 obj [-1 0 R] endobj"},
      {"two integers without R", "7 0 obj << /A 1 2 /B 3 >> endobj"},
      {"key that is not a name", "7 0 obj << 1 2 >> endobj"},
      {"value missing", "7 0 obj << /A >> endobj"},
      {"braces", "7 0 obj [{1}] endobj"},
      {"number with an exponent", "7 0 obj [1e5] endobj"},
      {"number run into a word", "7 0 obj [12abc] endobj"},
      {"integer too long to be sure of", "7 0 obj [1234567890 0 R] endobj"},
      {"unterminated string", "7 0 obj << /T (open ) endobj"},
      {"bad byte in a hex string", "7 0 obj << /T <0g> >> endobj"},
      {"unterminated dictionary", "7 0 obj << /A [1 2"},
      {"top-level string", "7 0 obj (text) endobj"},
      {"top-level reference", "7 0 obj 3 0 R endobj"},
      {"no obj keyword", "7 0 << >> endobj"},
      {"signed object number", "+7 0 obj << >> endobj"},
      {"too deep", "7 0 obj " + std::string(40, '[') + std::string(40, ']') + " endobj"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(scan(c.text).has_value());
  }
  // The text is 20 bytes long, so an offset of 100 lies past its end, and the scan returns nothing
  // instead of reading out of range.
  EXPECT_FALSE(scan("7 0 obj << >> endobj", 100).has_value());  // offset past the end
}

}  // namespace
