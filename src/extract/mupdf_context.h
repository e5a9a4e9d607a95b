// MuPDF from C++: one context per thread and a guard that turns MuPDF errors into exceptions.
//
// A context is made on the calling thread's first need, freed when that thread exits, and
// never handed to another thread, so no MuPDF locks are needed.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>

struct fz_context;

namespace KorExtract {

// A MuPDF error other than memory exhaustion, with MuPDF's message.
class MupdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The calling thread's context; throws std::bad_alloc when MuPDF cannot make one.
fz_context* mupdf_thread_context();

// Runs body(ctx, arg) inside MuPDF's error guard with the calling thread's context. A MuPDF
// out-of-memory error becomes std::bad_alloc, any other MuPDF error MupdfError.
//
// A MuPDF error leaves body by longjmp, so body must not own objects with destructors, and a
// callback that MuPDF calls from inside it must not throw.
void run_mupdf_guarded(void (*body)(fz_context* ctx, void* arg), void* arg);

// The same for a callable: run_mupdf_guarded([&](fz_context* ctx) { ... }).
template <class Body>
void run_mupdf_guarded(Body&& body) {
  using BodyType = std::remove_reference_t<Body>;
  run_mupdf_guarded([](fz_context* ctx, void* arg) { (*static_cast<BodyType*>(arg))(ctx); },
                    const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace KorExtract
