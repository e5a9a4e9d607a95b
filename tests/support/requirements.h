// Inputs that whole-file tests need from outside the repository (the shared corpus, qpdf).
// Locally a missing input skips the test; under CI (CI=true) it fails the run, so that CI
// never passes without real-file coverage.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace korvane_test {

// CI=true in the environment.
bool running_under_ci();

// qpdf on PATH.
bool qpdf_available();

}  // namespace korvane_test

// In a test body: skips (locally) or fails (under CI) when have is false.
#define KORVANE_REQUIRE_INPUT(have, what)                                          \
  do {                                                                             \
    if (!(have)) {                                                                 \
      if (korvane_test::running_under_ci()) FAIL() << (what) << " missing (CI=true)"; \
      GTEST_SKIP() << (what) << " missing";                                        \
    }                                                                              \
  } while (0)
