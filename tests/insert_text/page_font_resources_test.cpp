/*
 * Tests of add_fonts_to_page_resources, which puts the font entries of kFonts into whichever
 * dictionary the page takes its resources from: the page's own inline /Resources, a referenced
 * resources object, a referenced font dictionary, or a /Resources found by following /Parent.
 * Edits to the page itself land in the page_dict text passed in. Each other object that changes is
 * recorded in the replaced map as its full "N 0 obj ... endobj" text. A failure throws
 * std::runtime_error with a reason and leaves both the map and a given ResourceWalkMemo empty. A
 * memo shared across calls lets pages under one node reuse what earlier walks found.
 */
#include "insert_text/page_font_resources.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace {

using namespace std::string_literals;

// The font entries to insert; the trailing space keeps them apart from the closing ">>", so "<<
// /F1 5 0 R >>" becomes "<< /F1 5 0 R /KF 50 0 R >>".
constexpr const char* kFonts = "/KF 50 0 R ";

// One placement case: the objects to build, the page text expected afterwards, and the exact set
// of other objects expected to be rewritten.
struct Case {
  const char* name;
  std::map<int, std::string> objects;  // object 3 is the page
  std::string page_after;              // the page dictionary text afterwards
  std::map<int, std::string> replaced;  // dictionaries of other objects written
};

// The cases cover where the fonts land, how white space and comments between key and value are
// kept, and which keys are ignored because they belong to nested values.
TEST(PageFontResources, FontsGoWhereThePageFindsItsResources) {
  const std::vector<Case> cases = {
      {"inline font dictionary",
       {{3, "<< /Type /Page /Resources << /Font << /F1 5 0 R >> >> >>"}},
       "<< /Type /Page /Resources << /Font << /F1 5 0 R /KF 50 0 R >> >> >>",
       {}},
      {"inline resources without fonts",
       {{3, "<< /Type /Page /Resources << /ProcSet [/PDF] >> >>"}},
       "<< /Type /Page /Resources << /ProcSet [/PDF]  /Font << /KF 50 0 R >> >> >>",
       {}},
      {"a font entry after the resources end belongs to someone else",
       {{3, "<< /Resources << /XObject << /X1 8 0 R >> >> /Font 4 >>"}},
       "<< /Resources << /XObject << /X1 8 0 R >>  /Font << /KF 50 0 R >> >> /Font 4 >>",
       {}},
      {"referenced resources with a referenced font dictionary",
       {{3, "<< /Type /Page /Resources 7 0 R >>"},
        {7, "<< /Font 9 0 R /ProcSet [/PDF] >>"},
        {9, "<< /F1 5 0 R >>"}},
       "<< /Type /Page /Resources 7 0 R >>",
       {{9, "9 0 obj\n<< /F1 5 0 R /KF 50 0 R >>\nendobj\n"}}},
      {"referenced resources with an inline font dictionary",
       {{3, "<< /Resources 7 0 R >>"}, {7, "<< /Font << /F1 5 0 R >> >>"}},
       "<< /Resources 7 0 R >>",
       {{7, "7 0 obj\n<< /Font << /F1 5 0 R /KF 50 0 R >> >>\nendobj\n"}}},
      {"referenced resources without fonts",
       {{3, "<< /Resources 7 0 R >>"}, {7, "<< /ProcSet [/PDF] >>"}},
       "<< /Resources 7 0 R >>",
       {{7, "7 0 obj\n<< /ProcSet [/PDF]  /Font << /KF 50 0 R >> >>\nendobj\n"}}},
      {"resources inherited from the parent",
       {{3, "<< /Type /Page /Parent 2 0 R >>"},
        {2, "<< /Type /Pages /Resources << /Font << /F1 5 0 R >> >> /Kids [3 0 R] >>"}},
       "<< /Type /Page /Parent 2 0 R >>",
       {{2, "2 0 obj\n<< /Type /Pages /Resources << /Font << /F1 5 0 R /KF 50 0 R >> >> "
            "/Kids [3 0 R] >>\nendobj\n"}}},
      {"no resources anywhere",
       {{3, "<< /Type /Page /Parent 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}},
       "<< /Type /Page /Parent 2 0 R  /Resources << /Font << /KF 50 0 R >> >> >>",
       {}},
      {"a parent chain that loops",
       {{3, "<< /Type /Page /Parent 2 0 R >>"}, {2, "<< /Parent 6 0 R >>"},
        {6, "<< /Parent 2 0 R >>"}},
       "<< /Type /Page /Parent 2 0 R  /Resources << /Font << /KF 50 0 R >> >> >>",
       {}},
      {"a missing parent",
       {{3, "<< /Parent 12 0 R >>"}},
       "<< /Parent 12 0 R  /Resources << /Font << /KF 50 0 R >> >> >>",
       {}},
      // Any PDF white space or a comment may stand between a key and its value, as every
      // reader reads it; what is written keeps them.
      {"resources after a form feed",
       {{3, "<< /Type /Page /Resources\f<< /Font\f<< /F1 5 0 R >> >> /Parent 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] >>"}},
       "<< /Type /Page /Resources\f<< /Font\f<< /F1 5 0 R /KF 50 0 R >> >> /Parent 2 0 R >>",
       {}},
      {"resources after NUL",
       {{3, "<< /Type /Page /Resources\0<< /Font\0<< /F1 (a\0b) >> >> /Parent 2 0 R >>"s},
        {2, "<< /Type /Pages /Kids [3 0 R] >>"}},
       "<< /Type /Page /Resources\0<< /Font\0<< /F1 (a\0b) /KF 50 0 R >> >> /Parent 2 0 R >>"s,
       {}},
      {"referenced resources after a comment",
       {{3, "<< /Resources % shared\n7 0 R >>"}, {7, "<< /Font %f\r<< /F1 (%) 5 0 R >> >>"}},
       "<< /Resources % shared\n7 0 R >>",
       {{7, "7 0 obj\n<< /Font %f\r<< /F1 (%) 5 0 R /KF 50 0 R >> >>\nendobj\n"}}},
      // A string that never closes is plain bytes to every reader: the resources close.
      {"the parent's string that never closes",
       {{3, "<< /Type /Page /Parent 2 0 R >>"},
        {2, "<< /Type /Pages /Resources << /Font << /F1 5 0 R >> /N (open >> /Kids [3 0 R] >>"}},
       "<< /Type /Page /Parent 2 0 R >>",
       {{2, "2 0 obj\n<< /Type /Pages /Resources << /Font << /F1 5 0 R /KF 50 0 R >> /N (open >> "
            "/Kids [3 0 R] >>\nendobj\n"}}},
      // A value that names nothing is replaced, never joined by a second key of the same name.
      {"a font entry that names no fonts",
       {{3, "<< /Resources << /Font null /ProcSet [/PDF] >> >>"}},
       "<< /Resources << /Font << /KF 50 0 R >> /ProcSet [/PDF] >> >>",
       {}},
      {"null resources and none above",
       {{3, "<< /Type /Page /Resources null /Parent 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] >>"}},
       "<< /Type /Page /Resources << /Font << /KF 50 0 R >> >> /Parent 2 0 R >>",
       {}},
      // A popup annotation inline in /Annots has its own /Parent, and an inline appearance
      // its own /Resources and /Font, all before the page's entries: the walk follows the
      // page's own keys.
      {"keys of inline annotations come first",
       {{3, "<< /Annots [<< /Subtype /Popup /Parent 9 0 R /Resources << /Font << /A 1 0 R >> "
            ">> >>] /Type /Page /Parent 2 0 R >>"},
        {9, "<< /Subtype /Text >>"},
        {2, "<< /Type /Pages /Resources << /XObject << /Font 8 0 R >> /Font << /F1 5 0 R >> >> "
            "/Kids [3 0 R] >>"}},
       "<< /Annots [<< /Subtype /Popup /Parent 9 0 R /Resources << /Font << /A 1 0 R >> >> "
       ">>] /Type /Page /Parent 2 0 R >>",
       {{2, "2 0 obj\n<< /Type /Pages /Resources << /XObject << /Font 8 0 R >> /Font << /F1 5 0 "
            "R /KF 50 0 R >> >> /Kids [3 0 R] >>\nendobj\n"}}},
      {"a font entry of a referenced dictionary nested in another entry",
       {{3, "<< /Resources 7 0 R >>"},
        {7, "<< /XObject << /Font 8 0 R >> /Font << /F1 5 0 R >> >>"}},
       "<< /Resources 7 0 R >>",
       {{7, "7 0 obj\n<< /XObject << /Font 8 0 R >> /Font << /F1 5 0 R /KF 50 0 R >> >>\nendobj\n"}}},
      {"strings holding brackets inside the font dictionary",
       {{3, "<< /Resources << /Font << /F1 << /N (a>>b\\)) /H <41> >> >> >> >>"}},
       "<< /Resources << /Font << /F1 << /N (a>>b\\)) /H <41> >> /KF 50 0 R >> >> >>",
       {}},
  };
  // Each case builds a fresh document, mutexes and replaced map, so nothing carries over between
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvane_test::PdfBuilder b;
    for (const auto& [num, body] : c.objects) b.add_object(num, body);
    b.set_root(1);
    auto doc = korvane_test::make_document(b);
    KorExtract::KorPdfObject page = doc->read_obj(3);
    // The call edits this copy of the page text; the page object itself is passed alongside it
    // unchanged.
    std::string page_dict = page.dict;
    std::mutex document_mutex, result_mutex;
    KorExtract::ObjectTextMap replaced;
    // No memo is passed here, so each walk starts from the page with nothing known of the nodes
    // above it.
    Korvane::add_fonts_to_page_resources(*doc, document_mutex, result_mutex, replaced, kFonts,
                                         page, page_dict);
    // When the fonts go into a referenced or inherited dictionary, the page text must come back
    // exactly as it was read.
    EXPECT_EQ(page_dict, c.page_after);
    // Comparing the whole map also proves nothing extra was written: with referenced resources and
    // a referenced font dictionary, only object 9 is rewritten, not 7.
    EXPECT_EQ(replaced, (KorExtract::ObjectTextMap(c.replaced.begin(), c.replaced.end())));
  }
}

// A dictionary that would hold the fonts but cannot be read or does not close fails the page:
// written around, the fonts would not be reachable and the new text would show as garbage.
TEST(PageFontResources, UnreadableResourcesFailThePage) {
  // A failure case: page is the text handed to the call as page_dict, while object 3 in the file
  // stays a plain page dictionary.
  struct Failure {
    const char* name;
    std::string page;                     // the page dictionary text
    std::map<int, std::string> objects;  // besides the page, object 3
    std::string message;
  };
  // Each case names the reason expected in the exception message, such as the number of an object
  // that cannot be read.
  const std::vector<Failure> cases = {
      {"the page's resources do not close", "<< /Type /Page /Resources << /Font << /F1 5 0 R >>",
       {}, "its resources dictionary is not closed"},
      {"the inline font dictionary does not close", "<< /Resources << /Font << /F1 (>>) ", {},
       "its resources dictionary is not closed"},
      {"a missing resources object", "<< /Resources 7 0 R >>", {},
       "its resources object 7 cannot be read"},
      {"an object number too large for an int", "<< /Resources 99999999999 0 R >>", {},
       "its /Resources reference cannot be followed"},
      {"a missing font dictionary object", "<< /Resources << /Font 9 0 R >> >>", {},
       "its font dictionary object 9 cannot be read"},
      {"a font dictionary object that is no dictionary", "<< /Resources 7 0 R >>",
       {{7, "<< /Font 9 0 R >>"}, {9, "[1 2 3]"}}, "its font dictionary object 9 cannot be read"},
      {"no resources and a page that does not close", "<< /Type /Page ", {},
       "its dictionary is not closed"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    korvane_test::PdfBuilder b;
    b.add_object(3, "<< /Type /Page >>");
    for (const auto& [num, body] : c.objects) b.add_object(num, body);
    b.set_root(1);
    auto doc = korvane_test::make_document(b);
    // The page object read from the file differs from the text in page_dict; the walk works on
    // page_dict.
    const KorExtract::KorPdfObject page = doc->read_obj(3);
    std::string page_dict = c.page;
    std::mutex document_mutex, result_mutex;
    KorExtract::ObjectTextMap replaced;
    // A memo is passed so the test can check that a failed walk leaves nothing in it.
    Korvane::ResourceWalkMemo memo;
    try {
      Korvane::add_fonts_to_page_resources(*doc, document_mutex, result_mutex, replaced, kFonts,
                                           page, page_dict, &memo);
      // Showing the text that was produced makes an unexpected success easy to diagnose.
      ADD_FAILURE() << "accepted: " << page_dict;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Nothing is recorded even when a reference was followed before the failure, as with object 7
    // read before font dictionary 9 proves unreadable.
    EXPECT_TRUE(replaced.empty());
    // Nothing is remembered as holding the fonts for the next page under the same node.
    EXPECT_TRUE(memo.fonts_placed.empty());
  }
}

// Pages of one call share what their walks learnt of the nodes above them; every page still
// ends up with the fonts.
TEST(PageFontResources, PagesUnderOneNodeShareTheWalk) {
  // Two pages share one parent; both must end with the same text, and replaced must hold the given
  // number of rewritten objects.
  struct Tree {
    const char* name;
    std::string parent;
    std::string page_after;  // of both pages
    size_t replaced;
  };
  // With an empty "<< >>" in the parent, the fonts go there once and the pages stay as read; with
  // no resources anywhere, each page gets its own inline /Resources and no other object is
  // written.
  const std::vector<Tree> trees = {
      {"resources in the parent", "<< /Type /Pages /Resources << >> /Kids [3 0 R 4 0 R] >>",
       "<< /Type /Page /Parent 2 0 R >>", 1},
      {"no resources anywhere", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
       "<< /Type /Page /Parent 2 0 R  /Resources << /Font << /KF 50 0 R >> >> >>", 0},
  };
  for (const Tree& t : trees) {
    SCOPED_TRACE(t.name);
    korvane_test::PdfBuilder b;
    b.add_object(2, t.parent);
    b.add_object(3, "<< /Type /Page /Parent 2 0 R >>");
    b.add_object(4, "<< /Type /Page /Parent 2 0 R >>");
    auto doc = korvane_test::make_document(b);
    std::mutex document_mutex, result_mutex;
    KorExtract::ObjectTextMap replaced;
    // One memo spans both pages, so the second page's walk can use what the first one learnt of
    // object 2.
    Korvane::ResourceWalkMemo memo;
    for (int num : {3, 4}) {
      const KorExtract::KorPdfObject page = doc->read_obj(num);
      std::string page_dict = page.dict;
      Korvane::add_fonts_to_page_resources(*doc, document_mutex, result_mutex, replaced, kFonts,
                                           page, page_dict, &memo);
      EXPECT_EQ(page_dict, t.page_after) << num;
    }
    // A count of 1 in the first tree means the second page did not write object 2 a second time.
    EXPECT_EQ(replaced.size(), t.replaced);
    // Object 2 is in fonts_placed after both pages in either tree, including the tree where the
    // fonts went into each page itself.
    EXPECT_EQ(memo.fonts_placed.count(2), 1u);
  }
}

}  // namespace
