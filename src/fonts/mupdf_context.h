// MuPDF from C++: the contexts of the module and the one guard that turns MuPDF's errors into
// exceptions, for the fonts, text extraction and the page services alike. It lives with the
// fonts, the lowest layer that calls MuPDF (for the built-in standard fonts).
//
// A thread context is made on the calling thread's first need, freed when that thread exits,
// and never handed to another thread, so it needs no MuPDF locks.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

struct fz_context;

namespace KorExtract {

// One allocation of MuPDF or of the decoders it drives, in every context the module makes; a
// larger request fails as memory exhaustion. Without it a hostile JBIG2 image can ask for
// gigabytes, again and again, until the process is killed. Real pages stay far below it: a
// 600 dpi A3 scan decodes to 210 MB. Only a transparency group drawn over more than half of a
// bitmap near the page services' bitmap bound could need more.
constexpr uint64_t kMaxMupdfAllocationBytes = uint64_t{512} << 20;

// A MuPDF error other than memory exhaustion, with MuPDF's message and error code.
class MupdfError : public std::runtime_error {
 public:
  MupdfError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A new context with the module's allocator (bounded by kMaxMupdfAllocationBytes) and with
// MuPDF's own printing of warnings and errors turned off: failures reach the caller through
// the guard. lock and unlock (MuPDF's lock callbacks, without user data) are null for a
// context that stays on one thread. Null when MuPDF cannot make one.
using MupdfLockFunction = void (*)(void* user, int lock);
fz_context* new_mupdf_context(MupdfLockFunction lock, MupdfLockFunction unlock);

// The calling thread's context; throws std::bad_alloc when MuPDF cannot make one.
fz_context* mupdf_thread_context();

// Runs body(ctx, arg) inside ctx's error guard. A MuPDF out-of-memory error becomes
// std::bad_alloc, any other MuPDF error MupdfError with MuPDF's message.
//
// A MuPDF error leaves body by longjmp, so body must not own objects with destructors, and a
// callback that MuPDF calls from inside it must not throw.
void run_mupdf_guarded(fz_context* ctx, void (*body)(fz_context* ctx, void* arg), void* arg);
// The same with the calling thread's context.
void run_mupdf_guarded(void (*body)(fz_context* ctx, void* arg), void* arg);

// The same for a callable, with the given context or the calling thread's:
// run_mupdf_guarded([&](fz_context* ctx) { ... }).
template <class Body>
void run_mupdf_guarded(fz_context* ctx, Body&& body) {
  using BodyType = std::remove_reference_t<Body>;
  run_mupdf_guarded(
      ctx, [](fz_context* c, void* arg) { (*static_cast<BodyType*>(arg))(c); },
      const_cast<void*>(static_cast<const void*>(&body)));
}
template <class Body>
void run_mupdf_guarded(Body&& body) {
  run_mupdf_guarded(mupdf_thread_context(), std::forward<Body>(body));
}

}  // namespace KorExtract
