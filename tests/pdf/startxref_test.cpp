#include "pdf/startxref.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;
using korvane_test::to_bytes;

TEST(Startxref, FindsTheLastUsableNumber) {
  struct Case {
    std::string text;
    long long offset;  // -1: none
    bool final_unreadable;
  };
  const Case cases[] = {
      {"startxref\n123\n%%EOF", 123, false},
      {"startxref\n\t\r\n42", 42, false},
      {"startxref\n+9", 9, false},
      {"startxref 0", 0, false},
      {"startxref 7\nstartxref 8\n", 8, false},
      // The final keyword cannot be read: an earlier one names an older section.
      {"startxref 7\nstartxref\n-1\n", 7, true},
      {"startxref 7\nstartxref\nx\n", 7, true},
      {"startxref 7\nstartxref", 7, true},
      {"startxref 7\nstartxref x\nstartxref y", 7, true},
      {"startxref\nx", -1, true},
      {"startxref", -1, true},
      {"startxre", -1, false},
      {"no keyword at all", -1, false},
      {"", -1, false},
  };
  for (const auto& c : cases) {
    const Bytes bytes = to_bytes(c.text);
    const KorExtract::StartxrefTail tail = KorExtract::find_startxref(bytes.data(), bytes.size());
    EXPECT_EQ(tail.final_unreadable, c.final_unreadable) << c.text;
    if (c.offset < 0) {
      EXPECT_FALSE(tail.offset.has_value()) << c.text;
    } else {
      ASSERT_TRUE(tail.offset.has_value()) << c.text;
      EXPECT_EQ(*tail.offset, static_cast<uint64_t>(c.offset)) << c.text;
    }
  }
}

// The number runs to the end of the bytes given: nothing past them is read (the sanitizer
// build catches a read past a buffer that holds exactly the text).
TEST(Startxref, StaysInsideTheBytes) {
  const std::string text = "startxref\n1234";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    const Bytes bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
    const KorExtract::StartxrefTail tail = KorExtract::find_startxref(bytes.data(), bytes.size());
    if (cut > 10) {
      ASSERT_TRUE(tail.offset.has_value()) << cut;
      EXPECT_EQ(*tail.offset, std::stoull(text.substr(10, cut - 10))) << cut;
    } else {
      EXPECT_FALSE(tail.offset.has_value()) << cut;
    }
  }
  EXPECT_FALSE(KorExtract::find_startxref(nullptr, 0).offset.has_value());
}

}  // namespace
