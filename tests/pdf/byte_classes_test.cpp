#include "pdf/byte_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace KorExtract;

// Each set against its bytes, over every byte value: the readers that use the narrower sets
// depend on exactly these bytes.
TEST(ByteClasses, EachSetHoldsExactlyItsBytes) {
  const std::string delimiters = "()<>[]{}/%";
  struct Case {
    const char* name;
    bool (*test)(unsigned char);
    std::string bytes;
  };
  const Case cases[] = {
      {"text space", is_text_space, std::string(" \t\n\v\f\r")},
      {"pdf space", is_pdf_space, std::string("\0\t\n\f\r ", 6)},
      {"value space", is_value_space, std::string("\0 \t\n\v\f\r", 7)},
      {"ascii filter space", is_ascii_filter_space, std::string("\0\b\t\n\f\r \x7f", 8)},
      {"pdf delimiter", is_pdf_delimiter, delimiters},
      {"token delimiter", is_token_delimiter, " \t\n\v\f\r" + delimiters},
      {"name terminator", is_name_terminator, std::string(" \t\n\v\f\r()/<>[]")},
      {"pdf space or delimiter", is_pdf_space_or_delimiter, std::string("\0\t\n\f\r ", 6) + delimiters},
  };
  for (const Case& c : cases) {
    for (int b = 0; b < 256; ++b) {
      const bool in_set = c.bytes.find(static_cast<char>(b)) != std::string::npos;
      EXPECT_EQ(c.test(static_cast<unsigned char>(b)), in_set) << c.name << ", byte " << b;
    }
  }
}

// The data of a stream begins after CR LF, a lone CR or a lone LF; nothing else is taken.
TEST(ByteClasses, PastEndOfLine) {
  struct Case {
    std::string text;
    size_t pos, expected;
  };
  const Case cases[] = {
      {"stream\r\nX", 6, 8}, {"stream\rX", 6, 7},   {"stream\nX", 6, 7},
      {"stream\n\rX", 6, 7}, {"stream X", 6, 6},    {"stream\r", 6, 7},
      {"stream", 6, 6},      {"stream\r\n", 6, 8},  {"stream\r\r\n", 6, 7},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const unsigned char*>(c.text.data());
    EXPECT_EQ(past_end_of_line(data, c.text.size(), c.pos), c.expected) << c.text;
  }
}

}  // namespace
