/*
 * Tests the writing side of embedded fonts: hex strings for codes, Flate stream compression in one
 * call or in pieces, and the five PDF objects written for a TrueType program loaded through
 * FreeType. The fixture loads one monospace font file into a FreeType face, and the tests that
 * need it check its availability first. Compressed output is checked by inflating it with zlib's
 * uncompress and comparing the result with the input. Object text is checked by substring and
 * regex searches.
 */
#include "insert_text/embedded_font.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <zlib.h>

#include "pdf/deflate.h"
#include "support/corpus.h"
#include "support/dejavu_fonts.h"

namespace {

using Korvane::write_embedded_font_objects;

// Inflates into a buffer 16 bytes larger than expected. Output that does not fit, or data that is
// not valid, makes uncompress fail and yields an empty vector, which then fails any comparison
// with real input.
std::vector<uint8_t> inflate_all(const std::string& data, size_t expected) {
  std::vector<uint8_t> out(expected + 16);
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// The stream data of an object text.
std::string stream_data(const std::string& object) {
  // The data starts after the seven characters of "stream\n" and ends before the last
  // "\nendstream".
  const size_t start = object.find("stream\n") + 7;
  const size_t end = object.rfind("\nendstream");
  return object.substr(start, end - start);
}

TEST(EmbeddedFont, HexStrings) {
  // Codes are written in upper-case hex with at least four digits; a wider code such as 0x12345
  // keeps all five.
  EXPECT_EQ(Korvane::create_hex_string_single(65), "<0041>");
  EXPECT_EQ(Korvane::create_hex_string_single(0xABCD), "<ABCD>");
  EXPECT_EQ(Korvane::create_hex_string_single(0x12345), "<12345>");
  EXPECT_EQ(Korvane::create_hex_string({}), "<>");
  // A list joins its codes inside one pair of angle brackets with no separator, each code padded
  // the same way.
  EXPECT_EQ(Korvane::create_hex_string({1, 0xABCD, 0x10000}), "<0001ABCD10000>");
}

TEST(EmbeddedFont, StreamCompression) {
  // 5000 equal bytes compress well, so the packed form must be shorter and marked deflated.
  const std::vector<uint8_t> input(5000, 'q');
  const auto packed = Korvane::compress_stream_data(input);
  EXPECT_TRUE(packed.deflated);
  EXPECT_LT(packed.bytes.size(), input.size());
  EXPECT_EQ(inflate_all(std::string(packed.bytes.begin(), packed.bytes.end()), input.size()),
            input);
  // The one-call compressor must give byte for byte what deflate_bytes gives at the default level.
  EXPECT_EQ(KorExtract::deflate_bytes(input, KorExtract::kDeflateDefaultLevel), packed.bytes);
  // Nothing to compress: no data and no filter.
  const auto empty = Korvane::compress_stream_data({});
  EXPECT_FALSE(empty.deflated);
  EXPECT_TRUE(empty.bytes.empty());
}

// Pieces compressed one after another give the data whole, also beyond the output's first
// buffer; no piece at all gives no data and no filter.
TEST(EmbeddedFont, StreamCompressionInPieces) {
  std::string whole;
  Korvane::StreamCompressor compressor;
  // 60000 short lines whose numbers are scattered by i·7919 mod 100003, so they do not compress
  // down to almost nothing. The largest product, 59999·7919, still fits an int.
  for (int i = 0; i < 60000; ++i) {
    const std::string piece = "1 0 0.0000 1 " + std::to_string(i * 7919 % 100003) + " Tm\n";
    compressor.add(piece.data(), piece.size());
    whole += piece;
  }
  // An empty piece must be accepted without changing the output.
  compressor.add("", 0);
  const auto packed = compressor.finish();
  EXPECT_TRUE(packed.deflated);
  // More than 64 KiB of compressed output, so the compressor has to grow past its first output
  // buffer.
  EXPECT_GT(packed.bytes.size(), size_t(1) << 16);
  EXPECT_EQ(inflate_all(std::string(packed.bytes.begin(), packed.bytes.end()), whole.size()),
            std::vector<uint8_t>(whole.begin(), whole.end()));
  Korvane::StreamCompressor nothing;
  // Finishing with nothing added gives no bytes and no filter, as compress_stream_data does for
  // empty input.
  const auto empty = nothing.finish();
  EXPECT_FALSE(empty.deflated);
  EXPECT_TRUE(empty.bytes.empty());
}

class EmbeddedFontObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the font file, SetUp leaves the face null and TearDown frees nothing.
    if (!korvane_test::dejavu_available()) return;
    bytes_ = korvane_test::read_file_bytes(korvane_test::dejavu_file("DejaVuSansMono.ttf"));
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    // FreeType reads the face from bytes_ in place, so bytes_ must outlive face_. TearDown
    // therefore releases the face before the library.
    ASSERT_EQ(FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()),
                                 0, &face_), 0);
  }
  void TearDown() override {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  std::vector<uint8_t> bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST_F(EmbeddedFontObjects, FiveObjectsOfATrueTypeFont) {
  KORVANE_REQUIRE_DEJAVU();
  // Objects are numbered from 40 in this order: program, descriptor, CID font, ToUnicode, Type0
  // font.
  const auto embedded = write_embedded_font_objects(bytes_, 40, face_, "AHOVCJ+DejaVuSansMono");
  EXPECT_EQ(embedded.resource_name, "/AHOVCJ+DejaVuSansMono");
  ASSERT_EQ(embedded.objects.size(), 5u);
  EXPECT_EQ(embedded.objects.begin()->first, 40);
  EXPECT_EQ(embedded.objects.rbegin()->first, 44);

  // The program: the whole file, compressed, with its own length as /Length1.
  const std::string& program = embedded.objects.at(40);
  EXPECT_EQ(program.rfind("40 0 obj\n<< /Filter /FlateDecode /Length ", 0), 0u);
  EXPECT_NE(program.find("/Length1 " + std::to_string(bytes_.size()) + " >>"), std::string::npos);
  EXPECT_EQ(inflate_all(stream_data(program), bytes_.size()), bytes_);

  // 2048 units per em: the metrics scaled to 1000 and truncated toward zero.
  const std::string& descriptor = embedded.objects.at(41);
  // Converts font units to 1000 per em, truncated by the cast; for example, 1233·1000/2048 =
  // 602.05 becomes 602.
  const auto scaled = [&](long v) { return std::to_string(static_cast<int>(v * 1000.0f / 2048)); };
  EXPECT_NE(descriptor.find("/FontBBox [" + scaled(face_->bbox.xMin) + " " +
                            scaled(face_->bbox.yMin) + " " + scaled(face_->bbox.xMax) + " " +
                            scaled(face_->bbox.yMax) + "]"),
            std::string::npos) << descriptor;
  // /CapHeight is expected to repeat the ascender.
  EXPECT_NE(descriptor.find("/Ascent " + scaled(face_->ascender) + " /Descent " +
                            scaled(face_->descender) + " /CapHeight " + scaled(face_->ascender)),
            std::string::npos);
  EXPECT_NE(descriptor.find("/FontFile2 40 0 R >>"), std::string::npos);

  // Widths: every glyph, in chunks of 1000 opened by their first id.
  const std::string& cid_font = embedded.objects.at(42);
  EXPECT_NE(cid_font.find("/Subtype /CIDFontType2 /BaseFont /AHOVCJ+DejaVuSansMono "),
            std::string::npos);
  EXPECT_NE(cid_font.find("/FontDescriptor 41 0 R /DW 1000 /W [ 0 [ "), std::string::npos);
  EXPECT_NE(cid_font.find("/CIDToGIDMap /Identity >>"), std::string::npos);
  const std::string w = cid_font.substr(cid_font.find("/W [ "));
  const std::regex number(R"((\d+) )");
  std::vector<std::string> widths;
  size_t chunks = 0;
  // Each match is a number followed by a space. A number followed directly by "[" opens a chunk
  // and must be 0, 1000, 2000 in turn; every other number is a width.
  for (std::sregex_iterator it(w.begin(), w.end(), number), end; it != end; ++it) {
    const std::string n = (*it)[1];
    if (w.compare(static_cast<size_t>(it->position()) + n.size() + 1, 1, "[") == 0) {
      EXPECT_EQ(std::stol(n), static_cast<long>(chunks) * 1000);
      ++chunks;
    } else {
      widths.push_back(n);
    }
  }
  ASSERT_EQ(static_cast<long>(widths.size()), face_->num_glyphs);
  // The chunk count is the glyph count divided by 1000, rounded up.
  EXPECT_EQ(chunks, static_cast<size_t>((face_->num_glyphs + 999) / 1000));
  EXPECT_EQ(widths.at(FT_Get_Char_Index(face_, 'A')), "602");  // 1233 units, rounded

  // ToUnicode: glyph to code, one-glyph ranges in blocks of at most 100.
  const std::string cmap_text(stream_data(embedded.objects.at(43)));
  // The ToUnicode stream is inflated with a 4 MiB bound.
  const auto cmap_bytes = inflate_all(cmap_text, 1 << 22);
  const std::string cmap(cmap_bytes.begin(), cmap_bytes.end());
  EXPECT_EQ(cmap.rfind("/CIDInit /ProcSet findresource begin\n", 0), 0u);
  char line[64];
  const FT_UInt a = FT_Get_Char_Index(face_, 'A');
  // The glyph of "A" maps to U+0041 through a range that starts and ends at its own id, in four
  // hex digits.
  std::snprintf(line, sizeof line, "\n<%04X> <%04X> <0041>\n", a, a);
  EXPECT_NE(cmap.find(line), std::string::npos);
  size_t entries = 0;
  const std::regex block(R"((\d+) beginbfrange\n)");
  for (std::sregex_iterator it(cmap.begin(), cmap.end(), block), end; it != end; ++it) {
    const size_t count = std::stoul((*it)[1]);
    EXPECT_LE(count, 100u);
    entries += count;
  }
  size_t lines = 0;
  // Each range line holds "> <" twice and the codespace line holds it once.
  for (size_t p = cmap.find("> <"); p != std::string::npos; p = cmap.find("> <", p + 1)) ++lines;
  EXPECT_EQ(lines, entries * 2 + 1);  // two per range line, one in the codespace range
  const std::string trailer =
      "endbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  // The CMap must end by closing its last block and defining itself.
  EXPECT_EQ(cmap.substr(cmap.size() - trailer.size()), trailer);

  EXPECT_EQ(embedded.objects.at(44),
            "44 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /AHOVCJ+DejaVuSansMono-Identity-H "
            "/Encoding /Identity-H /DescendantFonts [42 0 R] /ToUnicode 43 0 R >>\nendobj\n");
}

TEST_F(EmbeddedFontObjects, OpenTypeCffDataIsLabelledSo) {
  KORVANE_REQUIRE_DEJAVU();
  std::vector<uint8_t> cff = bytes_;
  // Only the first four bytes become the OTTO tag. The face was loaded from the unchanged bytes,
  // so only the labelling of the program differs.
  std::copy_n("OTTO", 4, cff.begin());
  // Numbering starts at 1 here, so object 1 is the program, 2 the descriptor and 3 the CID font.
  const auto embedded = write_embedded_font_objects(cff, 1, face_, "X+Y");
  EXPECT_NE(embedded.objects.at(1).find("/Subtype /OpenType >>"), std::string::npos);
  EXPECT_EQ(embedded.objects.at(1).find("/Length1"), std::string::npos);
  EXPECT_NE(embedded.objects.at(2).find("/FontFile3 1 0 R"), std::string::npos);
  EXPECT_NE(embedded.objects.at(3).find("/CIDFontType0"), std::string::npos);
  EXPECT_EQ(embedded.objects.at(3).find("/CIDToGIDMap"), std::string::npos);
}

}  // namespace
