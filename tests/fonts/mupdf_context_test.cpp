#include "fonts/mupdf_context.h"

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

// Every context the module makes has the same bound on one allocation: the extraction's
// thread contexts as much as the page services' documents.
TEST(MupdfContext, AllocationsAreBoundedInEveryContext) {
  fz_context* made = KorExtract::new_mupdf_context(nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  for (fz_context* ctx : {mupdf_thread_context(), made}) {
    void* small = fz_malloc_no_throw(ctx, 1 << 20);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(fz_malloc_no_throw(ctx, KorExtract::kMaxMupdfAllocationBytes + 1), nullptr);
    fz_free(ctx, small);
    // Through the guard, a request beyond the bound is memory exhaustion.
    EXPECT_THROW(run_mupdf_guarded(ctx, [](fz_context* c) {
                   fz_free(c, fz_malloc(c, KorExtract::kMaxMupdfAllocationBytes + 1));
                 }),
                 std::bad_alloc);
  }
  fz_drop_context(made);
}

TEST(MupdfContext, GuardOfAGivenContextKeepsCodeAndMessage) {
  fz_context* made = KorExtract::new_mupdf_context(nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  try {
    run_mupdf_guarded(made, [](fz_context* ctx) { fz_throw(ctx, FZ_ERROR_SYNTAX, "bad %s", "x"); });
    FAIL() << "no exception";
  } catch (const MupdfError& e) {
    EXPECT_STREQ(e.what(), "bad x");
    EXPECT_EQ(e.code(), FZ_ERROR_SYNTAX);
  }
  fz_drop_context(made);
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
