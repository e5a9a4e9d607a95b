/*
 * Makes MuPDF contexts whose allocator refuses any single request above kMaxMupdfAllocationBytes
 * and whose warnings and errors are silenced. Each thread gets one lock-free context of its own,
 * made on first use and dropped at thread exit. MuPDF's longjmp errors are turned into C++
 * exceptions only once fz_try and fz_catch are done.
 */
#include "fonts/mupdf_context.h"

#include <cstdlib>
#include <new>

extern "C" {
#include <mupdf/fitz.h>
}

namespace KorExtract {
namespace {

// MuPDF's allocations, bounded one by one.
void* bounded_malloc(void*, size_t size) {
  // A refused request returns null, which MuPDF takes as out of memory.
  return size > kMaxMupdfAllocationBytes ? nullptr : std::malloc(size);
}
void* bounded_realloc(void*, void* old, size_t size) {
  // An oversized realloc leaves the old block where it was.
  return size > kMaxMupdfAllocationBytes ? nullptr : std::realloc(old, size);
}
void release(void*, void* p) { std::free(p); }

void ignore_message(void*, const char*) {}

struct ThreadContext {
  fz_context* ctx = nullptr;
  ~ThreadContext() {
    if (ctx != nullptr) fz_drop_context(ctx);
  }
};

// thread_local: each thread owns its context, and the destructor drops it when the thread ends.
thread_local ThreadContext thread_context;

}  // namespace

fz_context* new_mupdf_context(MupdfLockFunction lock, MupdfLockFunction unlock) {
  const fz_alloc_context alloc{nullptr, bounded_malloc, bounded_realloc, release};
  const fz_locks_context locks{nullptr, lock, unlock};
  fz_context* ctx =
      fz_new_context(&alloc, lock != nullptr ? &locks : nullptr, FZ_STORE_DEFAULT);
  if (ctx == nullptr) return nullptr;
  fz_set_warning_callback(ctx, ignore_message, nullptr);
  fz_set_error_callback(ctx, ignore_message, nullptr);
  return ctx;
}

fz_context* mupdf_thread_context() {
  if (thread_context.ctx == nullptr) {
    thread_context.ctx = new_mupdf_context(nullptr, nullptr);
    // A context that cannot be made is reported as std::bad_alloc.
    if (thread_context.ctx == nullptr) throw std::bad_alloc();
  }
  return thread_context.ctx;
}

void run_mupdf_guarded(fz_context* ctx, void (*body)(fz_context* ctx, void* arg), void* arg) {
  // Set only inside fz_catch, after the longjmp has landed; the throw waits until MuPDF's
  // try stack is clean again.
  int error_code = FZ_ERROR_NONE;
  fz_try(ctx) { body(ctx, arg); }
  fz_catch(ctx) {
    error_code = fz_caught(ctx);
    // The caught code is never left as none, so every catch leads to a throw.
    if (error_code == FZ_ERROR_NONE) error_code = FZ_ERROR_GENERIC;
  }
  if (error_code == FZ_ERROR_NONE) return;
  // A memory error becomes std::bad_alloc; any other error becomes MupdfError with MuPDF's
  // message.
  if (error_code == FZ_ERROR_MEMORY) throw std::bad_alloc();
  throw MupdfError(error_code, fz_caught_message(ctx));
}

void run_mupdf_guarded(void (*body)(fz_context* ctx, void* arg), void* arg) {
  run_mupdf_guarded(mupdf_thread_context(), body, arg);
}

}  // namespace KorExtract
