#include "extract/mupdf_context.h"

#include <new>

extern "C" {
#include <mupdf/fitz.h>
}

namespace KorExtract {
namespace {

struct ThreadContext {
  fz_context* ctx = nullptr;
  ~ThreadContext() {
    if (ctx != nullptr) fz_drop_context(ctx);
  }
};

thread_local ThreadContext thread_context;

}  // namespace

fz_context* mupdf_thread_context() {
  if (thread_context.ctx == nullptr) {
    // No locks: the context never leaves this thread.
    thread_context.ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (thread_context.ctx == nullptr) throw std::bad_alloc();
  }
  return thread_context.ctx;
}

void run_mupdf_guarded(void (*body)(fz_context* ctx, void* arg), void* arg) {
  fz_context* ctx = mupdf_thread_context();
  // Set only inside fz_catch, after the longjmp has landed; the throw waits until MuPDF's
  // try stack is clean again.
  int error_code = FZ_ERROR_NONE;
  fz_try(ctx) { body(ctx, arg); }
  fz_catch(ctx) { error_code = fz_caught(ctx); }
  if (error_code == FZ_ERROR_NONE) return;
  if (error_code == FZ_ERROR_MEMORY) throw std::bad_alloc();
  throw MupdfError(fz_caught_message(ctx));
}

}  // namespace KorExtract
