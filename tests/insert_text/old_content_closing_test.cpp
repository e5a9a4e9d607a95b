#include "insert_text/old_content_closing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "extract/extract_limits.h"
#include "pdf/content_stream_end.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string repeat(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// The new stream starts with what closes the old content as readers read it after the driver's
// wrapper "\nQ\n": then the new text is read as operators, in the page's own coordinates, outside
// any marked content.
TEST(OldContentClosing, ClosesWhatTheOldContentLeavesOpen) {
  struct Case {
    std::string old, prefix;
    size_t unmatched_restores;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"BT /F1 12 Tf (a) Tj ET", "", 0},
      {"q 2 0 0 2 0 0 cm q", "Q\nQ\n", 0},  // the wrapper's Q restores one more
      {"Q 0.5 0 0 0.5 0 0 cm", "", 1},
      {"(a) Tj % note", "", 0},  // the wrapper's line end ends the comment
      {"(abc", ")\nQ\n", 0},     // the wrapper's Q is text of the string
      {"q 2 0 0 2 0 0 cm (abc", ")\nQ\nQ\n", 0},
      {"Q 2 0 0 2 0 0 cm (abc", ")\nQ\n", 1},
      {"(a (b", "))\nQ\n", 0},
      {"(a \\", ")\nQ\n", 0},  // the escape takes a byte of the wrapper
      {"<41 42", ">\nQ\n", 0},
      {"[ 1 2", "]\nQ\n", 0},
      {"<< /A 1", ">>\nQ\n", 0},
      {"[ 1 << /A (x", ")>>]\nQ\n", 0},
      {"BT [ (x) Tj", "]\nQ\n", 0},
      {"/Span << /ActualText (x) >> BDC", "EMC\n", 0},
      {"/OC /oc1 BDC q /P BMC (x", ")\nEMC\nEMC\nQ\nQ\n", 0},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID A EI", "", 0},
      {repeat(") ", 99), "", 0},
      {repeat(") ", 98) + "(x", ")\nQ\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.old));
    const Korvane::OldContentClosing closing = Korvane::close_old_content(bytes_of(c.old));
    EXPECT_EQ(closing.prefix, c.prefix);
    EXPECT_EQ(closing.unmatched_restores, c.unmatched_restores);
    // What the page draws: the wrapper's saves, the old content, the wrapper's Q, then the new
    // stream; the streams joined with a space.
    const std::vector<uint8_t> page =
        bytes_of(repeat("q\n", 1 + closing.unmatched_restores) + " " + c.old + " \nQ\n " +
                 closing.prefix + "q BT /F9 12 Tf (new) Tj ET Q");
    EXPECT_TRUE(KorExtract::content_open_at_end(page).nothing());
    const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(page);
    EXPECT_EQ(balance.unmatched_restores, 0u);
    EXPECT_EQ(balance.left_open, 0u);
    EXPECT_EQ(balance.open_marked_content, 0u);
  }
}

// Where no bytes let every reader read on, the page is refused with the reason.
TEST(OldContentClosing, RefusesContentNoReaderReadsPast) {
  const size_t kRestores = KorExtract::limits::kMaxUnmatchedRestores + 1;
  const size_t kMarked = KorExtract::limits::kMaxMarkedContentDepth + 1;
  struct Case {
    std::string old, message;
  };
  const std::vector<Case> cases = {
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID ",
       "its content ends inside an inline image, whose data would take in the new text"},
      {"BI /W 1 /H 1",
       "its content ends inside an inline image, whose data would take in the new text"},
      {"(a) Tj endstream (b) Tj",
       "its content holds the keyword endstream at byte 7, where MuPDF stops reading the page"},
      {"(a) Tj 1 m",
       "its operator m at byte 9 lacks operands, and poppler stops reading the page there"},
      {repeat(") ", 100),
       "its content holds 100 syntax errors, and MuPDF stops reading a page at 100"},
      {repeat(") ", 98) + "BT [ 1",
       "its content holds 98 syntax errors, and closing what it leaves open may add 2: MuPDF "
       "stops reading a page at 100"},
      {repeat("Q ", kRestores),
       "its content restores " + std::to_string(kRestores) + " graphics states it never saved"},
      {repeat("/P BMC ", kMarked),
       "its content leaves " + std::to_string(kMarked) + " marked-content sequences open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      Korvane::close_old_content(bytes_of(c.old));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
