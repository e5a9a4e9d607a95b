/*
 * Backs KORVANE_REQUIRE_INPUT: CI counts only when exactly "true", and qpdf is probed by running
 * it.
 */
#include "support/requirements.h"

#include <cstdlib>
#include <cstring>

namespace korvane_test {

bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

bool qpdf_available() {
  // The static keeps the result, so the shell runs once per process.
  static const bool available = std::system("qpdf --version >/dev/null 2>&1") == 0;
  return available;
}

}  // namespace korvane_test
