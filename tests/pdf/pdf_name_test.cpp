#include "pdf/pdf_name.h"

#include <gtest/gtest.h>

namespace KorExtract {
namespace {

TEST(PdfName, EscapesDecodeToTheirBytes) {
  struct Case {
    const char* raw;
    std::string decoded;
  } cases[] = {
      {"Fm0", "Fm0"},
      {"F#6d0", "Fm0"},
      {"A#20B", "A B"},
      {"#2F", "/"},
      {"Lower#2fcase", "Lower/case"},
      {"#00x", std::string("\0x", 2)},
      {"Bad#zz", "Bad#zz"},   // not two hex digits: the # stands for itself
      {"End#4", "End#4"},     // cut short at the end
      {"End#", "End#"},
      {"##41", "#A"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_pdf_name(c.raw), c.decoded) << c.raw;
    EXPECT_EQ(name_has_escapes(c.raw), std::string(c.raw).find('#') != std::string::npos);
  }
}

}  // namespace
}  // namespace KorExtract
