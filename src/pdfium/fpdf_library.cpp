#include <cstdlib>
#include <mutex>

#include "pdfium/fpdf_internal.h"
#include "pdfium/pdfium_limits.h"

namespace KvFpdf {
namespace {

// MuPDF's locks for the contexts cloned from one base. Never destroyed: a clone may outlive
// the library that made it, up to the process exit.
std::mutex* mupdf_locks() {
  static std::mutex* locks = new std::mutex[FZ_LOCK_MAX];
  return locks;
}

void lock_mupdf(void*, int lock) { mupdf_locks()[lock].lock(); }
void unlock_mupdf(void*, int lock) { mupdf_locks()[lock].unlock(); }

// MuPDF's allocations, bounded one by one (see kMaxMupdfAllocationBytes).
void* bounded_malloc(void*, size_t size) {
  return size > kMaxMupdfAllocationBytes ? nullptr : std::malloc(size);
}
void* bounded_realloc(void*, void* old, size_t size) {
  return size > kMaxMupdfAllocationBytes ? nullptr : std::realloc(old, size);
}
void release(void*, void* p) { std::free(p); }

// MuPDF's messages stay inside the layer: its failures surface as error codes.
void ignore_message(void*, const char*) {}

std::mutex library_mutex;
std::shared_ptr<Library> library;  // guarded by library_mutex

thread_local unsigned long last_error = FPDF_ERR_SUCCESS;

}  // namespace

Library::Library() {
  fz_alloc_context alloc{nullptr, bounded_malloc, bounded_realloc, release};
  fz_locks_context locks{nullptr, lock_mupdf, unlock_mupdf};
  base = fz_new_context(&alloc, &locks, FZ_STORE_DEFAULT);
  if (base == nullptr) throw std::bad_alloc();
  fz_set_warning_callback(base, ignore_message, nullptr);
  fz_set_error_callback(base, ignore_message, nullptr);
  // Device colours convert by the plain formulas: a page's RGB and gray values are exact.
  fz_disable_icc(base);
}

Library::~Library() { fz_drop_context(base); }

std::shared_ptr<Library> current_library() {
  std::lock_guard<std::mutex> hold(library_mutex);
  if (!library) library = std::make_shared<Library>();
  return library;
}

std::shared_ptr<Library> library_if_any() {
  std::lock_guard<std::mutex> hold(library_mutex);
  return library;
}

void set_last_error(unsigned long code) { last_error = code; }

int guarded_impl(fz_context* ctx, void (*body)(fz_context*, void*), void* arg) {
  int code = FZ_ERROR_NONE;
  fz_try(ctx) { body(ctx, arg); }
  fz_catch(ctx) {
    code = fz_caught(ctx);
    if (code == FZ_ERROR_NONE) code = FZ_ERROR_GENERIC;
  }
  return code;
}

}  // namespace KvFpdf

void FPDF_InitLibrary() {
  try {
    KvFpdf::current_library();
  } catch (...) {
    // Documents retry when they are opened.
  }
}

void FPDF_DestroyLibrary() {
  KvFpdf::drop_parked_document();
  std::shared_ptr<KvFpdf::Library> released;
  {
    std::lock_guard<std::mutex> hold(KvFpdf::library_mutex);
    released.swap(KvFpdf::library);
  }
  // Open documents hold the library too; it goes when the last of them is closed.
}

unsigned long FPDF_GetLastError() { return KvFpdf::last_error; }
