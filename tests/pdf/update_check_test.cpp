/*
 * Checks that an incremental update saved over a one-page file is read by a reader that trusts its
 * cross-reference data just as that reader read the input, and that update_fault names what such a
 * reader would miss. Helpers build either a classic-table file or one whose page tree and font are
 * packed and listed by a cross-reference stream. They then bend it with bytes before the header, a
 * startxref pointing nowhere, odd /Prev values or a damaged trailer. Each shape is opened, object
 * 3 is replaced, and the newest section found through startxref is checked; encrypted inputs must
 * be refused instead. The second test plans the trailer once, saves once, then spoils copies of
 * the saved text and reads the fault message.
 */
#include "pdf/update_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pdf/document.h"
#include "pdf/startxref.h"
#include "pdf/update_trailer.h"
#include "pdf/xref_sections.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;
using korvane_test::PackedObject;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using korvane_test::to_string;

// Trailer keys an update must carry over: kept looks for both, and the second test drops or alters
// each of them.
constexpr const char* kTrailerKeys = "/Info 5 0 R /ID [<0102> <0304>]";
// Put in front of a whole file, so that its %PDF header no longer stands at byte 0 and every byte
// of it moves by this prefix's length.
const std::string kLeading = "MIME-Version: 1.0\r\nContent-Type: application/pdf\r\n\r\n";

// Catalog 1, pages 2, page 3, content 4, information 5 in a classic section.
PdfBuilder one_page(const std::string& extra_trailer = kTrailerKeys) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes("BT ET"));
  b.add_object(5, "<< /Title (T) >>");
  b.set_root(1);
  // The extra keys land in this section's trailer; two_revisions reads last_xref_offset() after
  // this call to learn where the section starts.
  b.write_xref_table(extra_trailer);
  return b;
}

// The same page with its font 6 and page tree packed in object stream 7, listed by
// cross-reference stream 8.
Bytes packed_font_file() {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Objects 2 and 6 sit inside object stream 7, while objects 1, 3, 4 and 5 stay plain objects.
  b.add_object_stream(7, {PackedObject{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                          PackedObject{6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  b.add_object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /Font << /F1 6 0 R >> >> >>");
  b.add_stream(4, "", to_bytes("BT /F1 12 Tf 72 700 Td (Hello) Tj ET"));
  b.add_object(5, "<< /Title (T) >>");
  b.set_root(1);
  korvane_test::XrefStreamOptions opts;
  // With a cross-reference stream, the stream's dictionary serves as the trailer, so the keys go
  // there.
  opts.extra_dict = kTrailerKeys;
  b.write_xref_stream(8, opts);
  return b.bytes();
}

Bytes pointing_nowhere(Bytes bytes) {
  std::string text = to_string(bytes);
  // Everything from the last "startxref" on is replaced by one naming offset 999999, far past the
  // end of these small files; with no "startxref" at all, rfind gives npos and the whole text is
  // kept before the new tail.
  text = text.substr(0, text.rfind("startxref")) + "startxref\n999999\n%%EOF\n";
  return to_bytes(text);
}

Bytes with_trailer_text(const PdfBuilder& b, const std::string& from, const std::string& to) {
  std::string text = to_string(b.bytes());
  // The last occurrence is replaced; from must occur, since an npos position makes replace throw
  // std::out_of_range.
  const size_t at = text.rfind(from);
  return to_bytes(text.replace(at, from.size(), to));
}

// A second revision replacing the content, whose trailer states /Prev as prev (OFFSET standing
// for the first section's offset), followed by tail.
Bytes two_revisions(const std::string& prev, const std::string& tail = "") {
  PdfBuilder b = one_page();
  // Taken before the second section is written, so it is the first section's offset, which the
  // builder writes after /Prev in the new trailer.
  const std::string offset = std::to_string(b.last_xref_offset());
  b.add_stream(4, "", to_bytes("BT ET % second"));
  // tail is appended to the second trailer's keys; for example, " /Note (never closed" leaves a
  // string open inside it.
  b.write_xref_table(kTrailerKeys + tail);
  std::string value = prev;
  // 6 is the length of OFFSET: with offset 612, "OFFSET.0" becomes "612.0", while "12 0 R" and
  // "/None" hold no OFFSET and stay as given.
  if (const size_t o = value.find("OFFSET"); o != std::string::npos) value.replace(o, 6, offset);
  return with_trailer_text(b, "/Prev " + offset, "/Prev " + value);
}

std::string appended(const Bytes& out, const Bytes& in) {
  // Only the bytes the save appended, assuming out begins with in; shown when a check fails.
  return to_string(out).substr(in.size());
}

// The newest section of bytes as a reader that trusts "startxref" reads it.
KorExtract::XrefSection newest_section(const Bytes& bytes) {
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  const KorExtract::StartxrefTail tail = KorExtract::find_startxref(doc->data, doc->size);
  // With no offset found after "startxref", a default section is returned and nothing is read.
  if (!tail.offset) return {};
  return KorExtract::XrefSectionReader(*doc).read(*tail.offset);
}

// The replacement for object 3 saved by both tests, written whole with its obj and endobj lines.
const std::string kPage3 =
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>\nendobj\n";

// File shapes whose update other readers could not open, or opened without what the input
// had, while the save reported success.
TEST(UpdateShapes, EveryReaderOpensTheUpdateAsItOpenedTheInput) {
  struct Case {
    const char* name;
    Bytes input;
    std::string refusal;  // part of the save error; empty when the update is written
    // Left empty for refused cases, which the loop leaves before calling it.
    std::function<void(const Bytes& out, const Bytes& in)> check;
  };
  // The newest section must be readable and undamaged, and must repeat the input's /Info and /ID.
  const auto kept = [](const Bytes& out, const Bytes& in) {
    const KorExtract::XrefSection s = newest_section(out);
    ASSERT_TRUE(s.usable()) << appended(out, in);
    EXPECT_FALSE(s.damaged);
    EXPECT_NE(s.dict.find("/Info 5 0 R"), std::string::npos) << s.dict;
    EXPECT_NE(s.dict.find("/ID [<0102> <0304>]"), std::string::npos) << s.dict;
  };
  // For inputs with a broken startxref or /Prev, the update must not link back through /Prev and
  // must list at least five entries itself.
  const auto listed_whole = [&](const Bytes& out, const Bytes& in) {
    kept(out, in);
    const KorExtract::XrefSection s = newest_section(out);
    EXPECT_FALSE(s.prev) << s.dict;
    EXPECT_GE(s.entries.size(), 5u);
  };
  // An encrypted one-page file: object 9 is the /Encrypt dictionary named by the trailer, and the
  // page has no contents.
  const Bytes encrypted = [] {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add_object(9, "<< /Filter /Standard /V 1 /R 2 /O <11> /U <22> /P -4 >>");
    b.set_root(1);
    b.write_xref_table("/Encrypt 9 0 R /ID [<0102> <0304>]");
    return b.bytes();
  }();
  const Case cases[] = {
      // Offsets and /Prev count from the header, as the file's own do.
      {"leading bytes", to_bytes(kLeading + to_string(one_page().bytes())), "",
       [&](const Bytes& out, const Bytes& in) {
         kept(out, in);
         const KorExtract::XrefSection s = newest_section(out);
         // /Prev counts as in the unprefixed file: a first section at byte 700 of one_page()
         // stands at 700 plus the prefix length in the input, yet /Prev must read 700.
         EXPECT_EQ(s.prev, one_page().last_xref_offset());
       }},
      {"leading bytes, packed objects", to_bytes(kLeading + to_string(packed_font_file())), "",
       kept},
      {"encrypted, startxref pointing nowhere", pointing_nowhere(encrypted), "encrypted", {}},
      {"encrypted, no startxref",
       to_bytes(to_string(encrypted).substr(0, to_string(encrypted).rfind("startxref"))),
       "encrypted", {}},
      // Objects in object streams can only be listed by a cross-reference stream.
      {"stream file, startxref pointing nowhere", pointing_nowhere(packed_font_file()), "",
       [&](const Bytes& out, const Bytes& in) {
         listed_whole(out, in);
         const KorExtract::XrefSection s = newest_section(out);
         EXPECT_EQ(s.kind, KorExtract::XrefSectionKind::stream);
         // Font 6 counts as listed only when its entry is packed in object stream 7.
         bool font_listed = false;
         for (const auto& e : s.entries) {
           if (e.num == 6) {
             font_listed = e.type == KorExtract::XrefSectionEntry::Type::packed && e.stream == 7;
           }
         }
         EXPECT_TRUE(font_listed);
       }},
      {"prev not an integer", two_revisions("OFFSET.0"), "", listed_whole},
      {"prev a reference", two_revisions("12 0 R"), "", listed_whole},
      {"prev a name", two_revisions("/None"), "", listed_whole},
      {"damaged trailer", two_revisions("OFFSET", " /Note (never closed"), "", listed_whole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = KorExtract::KorPdfDocument::open_from_memory(c.input);
    // Each shape must open with its one page, so a failure below lies in the save, not in reading
    // the input.
    ASSERT_EQ(doc->count_pages(), 1);
    // Object 3 is replaced by kPage3; the second argument is left empty.
    const Bytes out = doc->save_incremental_update({{3, kPage3}}, {});
    if (!c.refusal.empty()) {
      // A refused save returns no bytes and names the reason in last_save_error().
      EXPECT_TRUE(out.empty());
      EXPECT_NE(doc->last_save_error().find(c.refusal), std::string::npos)
          << doc->last_save_error();
      continue;
    }
    ASSERT_FALSE(out.empty()) << doc->last_save_error();
    c.check(out, c.input);
    // Every object the new section lists begins at its offset, counted from the header.
    const KorExtract::XrefSection s = newest_section(out);
    auto reopened = KorExtract::KorPdfDocument::open_from_memory(out);
    for (const auto& e : s.entries) {
      if (e.type != KorExtract::XrefSectionEntry::Type::in_use) continue;
      // Twelve bytes hold a number and a blank; rfind(prefix, 0) == 0 tests that the text starts
      // with "num ".
      const std::string at = to_string(out).substr(e.offset, 12);
      EXPECT_EQ(at.rfind(std::to_string(e.num) + " ", 0), 0u) << e.num << " at " << at;
    }
    // The written update must itself open with the same single page.
    EXPECT_EQ(reopened->count_pages(), 1);
  }
}

// An update that a reader trusting its cross-reference data would read otherwise than the
// input is named with what failed.
TEST(UpdateCheck, NamesWhatAStrictReaderWouldMiss) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> spoil;  // the whole new file
    // Part of the message update_fault must return; empty for the copy left untouched, where no
    // fault is expected.
    std::string fault;
  };
  // Replaces the last occurrence, which lies in the appended update; text without from comes back
  // unchanged.
  const auto replace_last = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.rfind(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const Case cases[] = {
      {"untouched", [](std::string t) { return t; }, ""},
      {"startxref past the end",
       [&](std::string t) { return replace_last(t, "startxref\n", "startxref\n9"); },
       "stands where its \"startxref\" says"},
      {"an entry one byte off",
       [&](std::string t) {
         // The update's table lists object 3 alone; "xref\n3 1\n" is 9 bytes, so the 10-digit
         // offset starts right after it.
         const size_t xref = t.rfind("xref\n3 1\n");
         const size_t digit = xref + 9 + 9;  // the last digit of the offset
         // A 9 wraps to 0, so exactly one digit changes: 0000000123 becomes 0000000124, one byte
         // off.
         t[digit] = t[digit] == '9' ? '0' : static_cast<char>(t[digit] + 1);
         return t;
       },
       "object 3 is not where"},
      {"another /Prev", [&](std::string t) { return replace_last(t, "/Prev ", "/Prev 1"); },
       "/Prev"},
      {"another catalog",
       [&](std::string t) { return replace_last(t, "/Root 1 0 R", "/Root 2 0 R"); }, "catalog"},
      {"/Info dropped", [&](std::string t) { return replace_last(t, "/Info 5 0 R", ""); },
       "/Info, /ID and /Encrypt"},
      {"/ID changed",
       [&](std::string t) { return replace_last(t, "<0304>]", "<0305>]"); },
       "/Info, /ID and /Encrypt"},
      {"pages lost",
       [&](std::string t) { return replace_last(t, "/Type /Page /Parent", "/Type /Pagx /Parent"); },
       "page count"},
  };
  // The plan comes from the opened input before saving, and the same plan is given to update_fault
  // for every spoiled copy.
  PdfBuilder b = one_page();
  auto doc = KorExtract::KorPdfDocument::open_from_memory(b.bytes());
  const std::optional<KorExtract::UpdateTrailer> plan = KorExtract::plan_update_trailer(*doc);
  ASSERT_TRUE(plan);
  const Bytes good = doc->save_incremental_update({{3, kPage3}}, {});
  ASSERT_FALSE(good.empty()) << doc->last_save_error();
  for (const auto& c : cases) {
    Bytes bytes = to_bytes(c.spoil(to_string(good)));
    // Compares the bytes with what doc and plan lead a strict reader to expect; an empty string
    // means no fault.
    const std::string fault = KorExtract::update_fault(*doc, bytes, *plan);
    if (c.fault.empty()) {
      EXPECT_EQ(fault, "") << c.name;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
  }
}

}  // namespace
