#include "module/joined_str.h"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <vector>

#include "module/py_values.h"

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

// Joined piece by piece, the str equals the joined text decoded at once, in every storage
// width, and a piece that is not UTF-8 raises the same error at the same position.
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
  for (const Case& c : cases) {
    std::string joined = c.prefix;
    std::vector<KorExtract::Utf8Piece> pieces;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      if (i > 0) joined += c.separator;
      joined += c.pieces[i];
      pieces.push_back(KorExtract::measure_utf8(c.pieces[i]));
    }
    joined += c.suffix;
    const std::string expected =
        decoded_or_error([&] { return KorExtract::py_values::str_value(joined); });
    const std::string got = decoded_or_error(
        [&] { return KorExtract::joined_str(pieces, c.separator, c.prefix, c.suffix); });
    EXPECT_EQ(got, expected) << joined;
  }
}

}  // namespace
