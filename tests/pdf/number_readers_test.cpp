/*
 * Tests the numeric readers that stand in for the C library's parsers. They cover saturating
 * integers, readers bounded by an end pointer that need no terminator, and object references and
 * headers. They also cover cross-reference lines, int clamping, and decimal reading that ignores
 * the process locale. Most tests are tables of input text with the value expected and where the
 * end pointer should stop.
 */
#include "pdf/number_readers.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>

using namespace KorExtract;

namespace {

struct StrtolCase {
  const char* text;
  long value;
  size_t end;  // bytes consumed; 0 = *end stays at the start
};

TEST(KvStrtol, Table) {
  // "- 5" is no number because the sign must touch a digit. Leading white space here includes VT,
  // unlike the PDF skipper. An overflowing number still consumes every digit. The limit rows
  // assume a 64-bit long.
  const StrtolCase cases[] = {
      {"- 5", 0, 0},          {" +7x", 7, 3},           {"0042", 42, 4},
      {"-12 0 R", -12, 3},    {"", 0, 0},               {"  ", 0, 0},
      {"+", 0, 0},            {"-x", 0, 0},             {"\t\n\v\f\r9", 9, 6},
      {"12.5", 12, 2},        {"-0", 0, 2},
      // Saturates instead of overflowing.
      {"99999999999999999999999", LONG_MAX, 23},
      {"-99999999999999999999999", LONG_MIN, 24},
      {"9223372036854775807", LONG_MAX, 19},
      {"-9223372036854775808", LONG_MIN, 20},
      {"9223372036854775808", LONG_MAX, 19},
      {"-9223372036854775809", LONG_MIN, 20},
      {"9223372036854775806", LONG_MAX - 1, 19},
      {"-9223372036854775807", LONG_MIN + 1, 20},
      {"922337203685477580", LONG_MAX / 10, 18},
  };
  for (const auto& c : cases) {
    char* end = nullptr;
    long v = kv_strtol(c.text, &end, 10);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end) << c.text;
  }
  // A null end pointer is accepted when the caller needs only the value.
  EXPECT_EQ(kv_strtol("15", nullptr, 10), 15);
}

TEST(KvStrtol, BoundedStopsAtLimit) {
  const char buf[] = {'1', '2', '3', '4'};  // no terminator
  const char* end = nullptr;
  // The buffer has no terminator, so reading must stop at buf + 2 and give 12.
  EXPECT_EQ(kv_strtol_bounded(buf, buf + 2, &end), 12);
  EXPECT_EQ(end, buf + 2);
  EXPECT_EQ(kv_strtol_bounded(buf, buf, &end), 0);
  EXPECT_EQ(end, buf);
  // A sign as the last byte is no number.
  const char sign[] = {' ', '-'};
  // A sign with no digit after it resets end to the very start, not to just past the space.
  EXPECT_EQ(kv_strtol_bounded(sign, sign + 2, &end), 0);
  EXPECT_EQ(end, sign);
  // NUL is an ordinary byte in the bounded form and simply ends the digits.
  const char nul[] = {'7', '\0', '8'};
  EXPECT_EQ(kv_strtol_bounded(nul, nul + 3, &end), 7);
  EXPECT_EQ(end, nul + 1);
}

TEST(KvParseObjRef, Table) {
  struct Case {
    const char* text;
    bool ok;
    int num, gen;
  } cases[] = {
      {"0 0 R", false, 0, 0},   {"12 R", false, 0, 0},     {"12 0R", true, 12, 0},
      {"12 0 RG", true, 12, 0}, {"5 -0 R", true, 5, 0},    {"5 -1 R", false, 0, 0},
      {" 7 2 R", true, 7, 2},   {"-7 0 R", false, 0, 0},   {"7 0 obj", false, 0, 0},
      {"7 0", false, 0, 0},     {"7 0 \n R", true, 7, 0},
      // Numbers beyond int are refused rather than cut.
      {"4294967297 0 R", false, 0, 0}, {"3 4294967296 R", false, 0, 0},
  };
  for (const auto& c : cases) {
    // The -9 sentinels show a failed parse leaves num and gen untouched.
    int num = -9, gen = -9;
    EXPECT_EQ(kv_parse_obj_ref(c.text, num, gen), c.ok) << c.text;
    EXPECT_EQ(num, c.ok ? c.num : -9) << c.text;
    EXPECT_EQ(gen, c.ok ? c.gen : -9) << c.text;
  }
}

TEST(KvParseObjHeader, TableAndBounded) {
  int num = 0, gen = 0;
  // A leading newline is allowed, and bytes right after "obj", such as "<<" or "x", do not stop a
  // match.
  EXPECT_TRUE(kv_parse_obj_header("\n12 0 obj<<", num, gen));
  EXPECT_EQ(num, 12);
  EXPECT_TRUE(kv_parse_obj_header("3 1 objx", num, gen));
  EXPECT_EQ(gen, 1);
  EXPECT_FALSE(kv_parse_obj_header("3 1 ob", num, gen));
  EXPECT_FALSE(kv_parse_obj_header("0 0 obj", num, gen));
  const char buf[] = {'4', ' ', '0', ' ', 'o', 'b', 'j'};
  EXPECT_TRUE(kv_parse_obj_header_bounded(buf, buf + 7, num, gen));
  EXPECT_EQ(num, 4);
  // A limit of 6 cuts "obj" to "ob", so no header is found.
  EXPECT_FALSE(kv_parse_obj_header_bounded(buf, buf + 6, num, gen));
  const char* ref = "9 0 R";
  EXPECT_TRUE(kv_parse_obj_ref_bounded(ref, ref + 5, num, gen));
  EXPECT_FALSE(kv_parse_obj_ref_bounded(ref, ref + 4, num, gen));
}

TEST(KvParseXrefLine, Table) {
  struct Case {
    const char* text;
    bool ok;
    long offset;
    int gen;
    char type;
  } cases[] = {
      {"0000000000 65535 f", true, 0, 65535, 'f'},
      {"0000012345 00000 n", true, 12345, 0, 'n'},
      {"0000000000 65535 x", false, 0, 0, 0},
      {"0000012345 00000 x", false, 0, 0, 0},
      {"-1 0 n", false, 0, 0, 0},
      {"1 -2 n", false, 0, 0, 0},
      {"15 0n", true, 15, 0, 'n'},
      {"15 n", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    long off = -9;
    int gen = -9;
    char type = '?';
    EXPECT_EQ(kv_parse_xref_line(c.text, off, gen, type), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(off, c.offset);
      EXPECT_EQ(gen, c.gen);
      EXPECT_EQ(type, c.type);
    } else {
      // Failure leaves offset and type unchanged.
      EXPECT_EQ(off, -9);
      EXPECT_EQ(type, '?');
    }
  }
  long off = 0;
  int gen = 0;
  char type = 0;
  const char* line = "0000000017 00000 n";
  // A limit of 17 cuts off the type letter, so the line is refused.
  EXPECT_FALSE(kv_parse_xref_line_bounded(line, line + 17, off, gen, type));
  EXPECT_TRUE(kv_parse_xref_line_bounded(line, line + 18, off, gen, type));
  EXPECT_EQ(off, 17);
}

TEST(KvParseXrefLine3, Table) {
  int a = 0, b = 0, consumed = 0;
  char t = 0;
  // consumed counts through the type byte: " -3 +4  q" is 9 bytes. Signs are allowed here, and any
  // type character is taken.
  EXPECT_TRUE(kv_parse_xref_line_3(" -3 +4  q rest", a, b, t, consumed));
  EXPECT_EQ(a, -3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(t, 'q');
  EXPECT_EQ(consumed, 9);
  EXPECT_FALSE(kv_parse_xref_line_3("1 2 ", a, b, t, consumed));
  EXPECT_FALSE(kv_parse_xref_line_3("1 x n", a, b, t, consumed));
  // A failed parse leaves consumed at the previous call's 9.
  EXPECT_EQ(consumed, 9);
  // Values beyond int are clamped, not wrapped.
  EXPECT_TRUE(kv_parse_xref_line_3("4294967297 -4294967297 n", a, b, t, consumed));
  EXPECT_EQ(a, INT_MAX);
  EXPECT_EQ(b, INT_MIN);
}

TEST(KvStrtod, IgnoresProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The numeric locale is saved so it can be restored and no other test sees the change.
  std::string saved = old ? old : "C";
  // A locale with a decimal comma, when the system has one; the reader must still read "1.5".
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  for (const char* n : names) {
    // setlocale returns null for a locale the system lacks. If none is found, the test runs under
    // the current locale.
    if (std::setlocale(LC_NUMERIC, n)) break;
  }
  char* end = nullptr;
  const char* text = "1.5 2";
  EXPECT_DOUBLE_EQ(kv_strtod(text, &end), 1.5);
  EXPECT_EQ(end, text + 3);
  // Restores the saved locale before the remaining checks.
  std::setlocale(LC_NUMERIC, saved.c_str());

  EXPECT_DOUBLE_EQ(kv_strtod(" -2e3", &end), -2000.0);
  const char* bad = "x1";
  // Text with no number gives 0 and leaves end at the start.
  EXPECT_EQ(kv_strtod(bad, &end), 0.0);
  EXPECT_EQ(end, bad);
  const char bounded[] = {'3', '.', '2', '5'};
  const char* bend = nullptr;
  // The limit at 3 makes the reader take "3.2" and stop there, though '5' follows.
  EXPECT_DOUBLE_EQ(kv_strtod_bounded(bounded, bounded + 3, &bend), 3.2);
  EXPECT_EQ(bend, bounded + 3);
}

TEST(ClampToInt, Saturates) {
  EXPECT_EQ(clamp_to_int(5), 5);
  EXPECT_EQ(clamp_to_int(LLONG_MAX), INT_MAX);
  EXPECT_EQ(clamp_to_int(LLONG_MIN), INT_MIN);
  // One past INT_MAX already saturates, as do the long long extremes.
  EXPECT_EQ(clamp_to_int(static_cast<long long>(INT_MAX) + 1), INT_MAX);
}

}  // namespace
