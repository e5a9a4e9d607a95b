#include "module/joined_str.h"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "module/own_mapping.h"
#include "module/piece_store.h"
#include "module/py_values.h"
#include "support/heap_only_malloc.h"
#include "support/vm_flags.h"

namespace {

namespace py = pybind11;

// The str (or the error) that strict decoding of the joined UTF-8 gives.
std::string decoded_or_error(const std::function<py::object()>& make) {
  try {
    py::object str = make();
    return "str " + std::to_string(PyUnicode_KIND(str.ptr())) + ":" +
           py::repr(str).cast<std::string>();
  } catch (py::error_already_set& e) {
    return std::string("error ") + e.what();
  }
}

// The piece of text, owning its bytes or with them held by store.
KorExtract::Utf8Piece piece_of(const std::string& text, bool stored,
                               KorExtract::PieceStore& store) {
  return stored ? KorExtract::measure_stored_utf8(store.keep(text))
                : KorExtract::measure_utf8(text);
}

// Joined piece by piece, the str equals the joined text decoded at once, in every storage
// width, and a piece that is not UTF-8 raises the same error at the same position; the same
// whether the pieces own their bytes or a store holds them.
TEST(JoinedStr, SameAsDecodingTheJoinedText) {
  struct Case {
    std::vector<std::string> pieces;
    std::string separator, prefix, suffix;
  };
  const Case cases[] = {
      {{}, "\f", "", ""},
      {{}, ",", "[", "]"},
      {{"only"}, "\f", "", ""},
      {{"a", "", "c"}, "\f", "", ""},
      {{"{}", "{}"}, ",", "[", "]"},
      {{"plain", "caf\xC3\xA9"}, "\f", "", ""},                // latin-1 width
      {{"\xEF\xBF\xBD", "ascii"}, ",", "[", "]"},              // two bytes per character
      {{"x", "\xF0\x9F\x98\x80 smile", "y"}, "\f", "", ""},    // four bytes per character
      {{"fine", "bad \xED\xA0\x80 surrogate"}, "\f", "", ""},  // error in the second page
      {{"\xC3\xA9t\xC3\xA9", "cut \xE2\x82"}, ",", "[", "]"},  // error after non-ASCII
  };
  for (const bool stored : {false, true}) for (const Case& c : cases) {
    KorExtract::PieceStore store;
    std::string joined = c.prefix;
    std::vector<KorExtract::Utf8Piece> pieces;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      if (i > 0) joined += c.separator;
      joined += c.pieces[i];
      pieces.push_back(piece_of(c.pieces[i], stored, store));
    }
    joined += c.suffix;
    const std::string expected =
        decoded_or_error([&] { return KorExtract::py_values::str_value(joined); });
    const std::string got = decoded_or_error(
        [&] { return KorExtract::joined_str(pieces, c.separator, c.prefix, c.suffix); });
    EXPECT_EQ(got, expected) << joined << (stored ? " (stored)" : "");
  }
}

// A text of more than a million code points is filled by worker threads, each piece at its own
// place: the same str as one decoding of the joined text, in every storage width, with the
// separators, the prefix and the suffix where they belong.
TEST(JoinedStr, LargeTextSameAsDecodingTheJoinedText) {
  struct Case {
    std::string unit;  // repeated to make each piece
    std::string separator, prefix, suffix;
  };
  const Case cases[] = {
      {"ascii text ", "\f", "", ""},
      {"caf\xC3\xA9 ", ",", "[", "]"},          // latin-1 width
      {"\xE2\x82\xAC euro ", "\f", "", ""},      // two bytes per character
      {"\xF0\x9F\x98\x80 smile ", ",", "[", "]"},  // four bytes per character
  };
  constexpr int kPieces = 37;
  for (const bool stored : {false, true}) for (const Case& c : cases) {
    KorExtract::PieceStore store;
    std::string joined = c.prefix;
    std::vector<KorExtract::Utf8Piece> pieces;
    for (int i = 0; i < kPieces; ++i) {
      // Pieces of different lengths, one of them empty, so that no place is a multiple of another.
      std::string piece = std::to_string(i) + ":";
      for (int k = 0; k < (i == 5 ? 0 : 6000 + 97 * i); ++k) piece += c.unit;
      if (i == 5) piece.clear();
      if (i > 0) joined += c.separator;
      joined += piece;
      pieces.push_back(piece_of(piece, stored, store));
    }
    joined += c.suffix;
    const py::object expected = KorExtract::py_values::str_value(joined);
    ASSERT_GT(py::len(expected), size_t{1} << 20) << c.unit;
    // The store's pieces are released to it as the workers copy them.
    const py::object got = KorExtract::joined_str(pieces, c.separator, c.prefix, c.suffix,
                                                  stored ? &store : nullptr);
    EXPECT_EQ(PyUnicode_KIND(got.ptr()), PyUnicode_KIND(expected.ptr())) << c.unit;
    EXPECT_TRUE(got.equal(expected)) << c.unit;
  }
}

// A str of count pieces of 2 MiB of ASCII each, joined.
py::object large_ascii_str(int count) {
  std::vector<KorExtract::Utf8Piece> pieces;
  for (int i = 0; i < count; ++i) {
    pieces.push_back(KorExtract::measure_utf8(
        std::string(korvane_test::kHugePageBytes, static_cast<char>('a' + i))));
  }
  py::object str = KorExtract::joined_str(std::move(pieces), "\f");
  EXPECT_EQ(PyUnicode_KIND(str.ptr()), PyUnicode_1BYTE_KIND);
  return str;
}

// The first whole 2 MiB page inside the str's characters.
const void* first_huge_page(const py::object& str) {
  return korvane_test::first_huge_page(PyUnicode_DATA(str.ptr()));
}

// A str in memory that Python's allocator hands out again (a heap: glibc told to map no block
// alone) leaves the call without advice on how the kernel should back its pages (huge pages,
// "hg"): the advice would outlive the str there.
TEST(JoinedStr, LargeTextLeavesItsMemoryAsPythonMadeIt) {
  py::object str;
  {
    const korvane_test::HeapOnlyMalloc heap_only;
    str = large_ascii_str(8);
  }
  const std::string flags = korvane_test::vm_flags_at(first_huge_page(str));
  ASSERT_FALSE(flags.empty()) << "no mapping found in /proc/self/smaps";
  EXPECT_FALSE(korvane_test::advised_huge(flags)) << flags;
}

// A str large enough that glibc maps it alone takes the advice on that mapping, which goes with
// the str: once it is freed, nothing is left advised where it was.
TEST(JoinedStr, LargeTextAdviceGoesWithItsOwnMapping) {
  py::object str = large_ascii_str(20);  // 40 MiB, above any threshold glibc maps alone at
  const void* const page = first_huge_page(str);
  const std::string flags = korvane_test::vm_flags_at(page);
  EXPECT_EQ(korvane_test::advised_huge(flags), KorExtract::kGlibcMalloc) << flags;
  str = py::object();
  const std::string after = korvane_test::vm_flags_at(page);
  EXPECT_FALSE(korvane_test::advised_huge(after)) << after;
}

}  // namespace
