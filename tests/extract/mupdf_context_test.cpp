#include "extract/mupdf_context.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

using KorExtract::MupdfError;
using KorExtract::mupdf_thread_context;
using KorExtract::run_mupdf_guarded;

TEST(MupdfContext, ErrorsBecomeExceptions) {
  try {
    run_mupdf_guarded([](fz_context* ctx) { fz_throw(ctx, FZ_ERROR_GENERIC, "broken %d", 7); });
    FAIL() << "no exception";
  } catch (const MupdfError& e) {
    EXPECT_STREQ(e.what(), "broken 7");
  }
  EXPECT_THROW(run_mupdf_guarded([](fz_context* ctx) { fz_throw(ctx, FZ_ERROR_MEMORY, "oom"); }),
               std::bad_alloc);
  // A real allocation failure: the size overflows, which MuPDF finds before the allocator.
  EXPECT_THROW(run_mupdf_guarded([](fz_context* ctx) { fz_calloc(ctx, SIZE_MAX / 2, 4); }),
               std::bad_alloc);
  int ran = 0;
  run_mupdf_guarded([&](fz_context*) { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST(MupdfContext, GuardLeavesTheErrorStackBalanced) {
  // MuPDF's try stack is shallow; a guard that left a level behind would overflow it here.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_THROW(
        run_mupdf_guarded([](fz_context* ctx) { fz_throw(ctx, FZ_ERROR_GENERIC, "again"); }),
        MupdfError);
  }
  int ran = 0;
  run_mupdf_guarded([&](fz_context*) { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST(MupdfContext, OneContextPerThread) {
  fz_context* here = mupdf_thread_context();
  EXPECT_NE(here, nullptr);
  EXPECT_EQ(mupdf_thread_context(), here);
  fz_context* there = nullptr;
  std::thread other([&] { there = mupdf_thread_context(); });
  other.join();
  EXPECT_NE(there, nullptr);
  EXPECT_NE(there, here);
}

}  // namespace
