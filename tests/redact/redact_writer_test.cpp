/*
 * Tests of the writing side of redaction: format_pdf_number, which fills a caller's buffer and
 * returns the length written, serialize_operand, which writes back one token read by
 * next_content_token, and the emit and append calls of KorRedactWriter. Numbers are checked digit
 * by digit. One test switches the process to a comma locale to show that both reading and writing
 * numbers keep the decimal point.
 */
#include "redact/redact_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>

#include "redact/content_tokens.h"
#include "support/requirements.h"
#include "support/scratch_dir.h"

namespace {

std::string number_text(float v) {
  char buf[32];
  const size_t n = korvane::format_pdf_number(buf, v);
  // The formatter also ends its text with a NUL right after the returned length.
  EXPECT_EQ(buf[n], '\0');
  return std::string(buf, n);
}

// Numbers get up to nine decimals of the float's exact value: 0.1f is 0.1000000014901..., so it
// reads 0.100000001, while 12 and 0.5 keep no trailing zeros.
TEST(RedactWriter, NumberFormat) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {12, "12"},           {0.5f, "0.5"},          {-3.75f, "-3.75"},
      {100, "100"},         {0, "0"},               {2.5e-5f, "0.000025"},
      {-0.0f, "-0"},        {-1e-10f, "-0"},        {1e-10f, "0"},
      {0.1f, "0.100000001"}, {1.0f / 3, "0.333333343"}, {612.3f, "612.299987793"},
      {123456789.0f, "123456792"},
      // Exact ties at the ninth decimal round to even; values far below it are zero.
      {0.0009765625f, "0.000976562"}, {0.0029296875f, "0.002929688"}, {-1e-40f, "-0"},
      // Large and non-finite values stay valid numbers inside the buffer.
      {1e21f, "1000000020040877342720"},
      {-3.4e38f, "-999999939489602493962365435904"},
      {inf, "0"},           {-inf, "0"},            {std::nanf(""), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

// Numbers are written and read the same way whatever the process locale says. The comma
// locale is compiled into a scratch folder, so the test needs no locale installed system-wide.
TEST(RedactWriterSerial, NumbersIgnoreACommaLocale) {
  korvane_test::ScratchDir dir("locale");
  const std::string command = "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8") +
                              " >/dev/null 2>&1";
  // The locale exists only if localedef succeeded and the scratch folder has a path; without it
  // the test can show nothing.
  const bool made = !dir.path().empty() && std::system(command.c_str()) == 0;
  KORVANE_REQUIRE_INPUT(made, "localedef with the de_DE locale source (Debian package locales)");
  ASSERT_EQ(setenv("LOCPATH", dir.path().c_str(), 1), 0);
  const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  // Copied while the comma locale is active, so the later check proves the switch took effect.
  const std::string point = std::localeconv()->decimal_point;

  const std::string text = "1.5 0.25 Td";
  korvane::Token t;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const size_t next = korvane::next_content_token(data, 0, text.size(), t);
  const double first = t.number;
  korvane::next_content_token(data, next, text.size(), t);
  const double second = t.number;
  // Tokens are read and numbers written before the locale goes back, so both ran under the comma.
  const std::string written = number_text(-3.75f) + " " + number_text(0.1f);

  // The locale and LOCPATH are restored before any assertion, since a failing ASSERT returns at
  // once and would leave later tests in the comma locale.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  ASSERT_TRUE(switched);
  ASSERT_EQ(point, ",");
  EXPECT_EQ(first, 1.5);
  EXPECT_EQ(second, 0.25);
  EXPECT_EQ(written, "-3.75 0.100000001");
}

// Only the first token of the content is read and serialized.
std::string serialized(const std::string& content) {
  korvane::Token t;
  const auto* data = reinterpret_cast<const uint8_t*>(content.data());
  korvane::next_content_token(data, 0, content.size(), t);
  std::string out;
  korvane::serialize_operand(out, t);
  return out;
}

TEST(RedactWriter, OperandsByType) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {
      {"12", " 12"},
      {"(Hi)", "<4869>"},
      {"()", "<>"},
      {"/A#20B", " /A#20B"},
      {"<< /A 1 % c\n /B (x) >>", " << /A 1 % c\n /B (x) >>"},
      {"[[1 2] (x)]", " [ [ 1 2]<78>]"},
      {"[(A) -120 (B)]", " [<41> -120<42>]"},
      {"0.1", " 0.100000001"},
  };
  // Literal strings come out as hex, (Hi) as <4869>; other operands keep their text after a
  // leading space, with numbers reformatted as above.
  for (const auto& c : cases) EXPECT_EQ(serialized(c.input), c.text) << c.input;
}

TEST(RedactWriter, OperatorsAndFixedPieces) {
  korvane::KorRedactWriter w;
  w.emit_number(12);
  w.emit_op("Tf");
  korvane::append_line(w, "BT");
  korvane::append_hex_string(w, std::vector<uint8_t>{0x0a, 0xff});
  w.emit_number(1e300);  // beyond single precision: not finite, written as 0
  // The hex string has no leading space, unlike the numbers and the operator.
  EXPECT_EQ(static_cast<const std::string&>(w), " 12 Tf\nBT\n<0AFF> 0");
}

}  // namespace
