#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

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

std::mutex library_mutex;
std::shared_ptr<Library> library;  // guarded by library_mutex

thread_local unsigned long last_error = FPDF_ERR_SUCCESS;
thread_local std::string last_error_text;
// The message of the thread's last MuPDF error caught by guarded.
thread_local std::string caught_text;

}  // namespace

Library::Library() {
  // The module's allocation bound and silence hold for every clone.
  base = KorExtract::new_mupdf_context(lock_mupdf, unlock_mupdf);
  if (base == nullptr) throw std::bad_alloc();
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

void release_library() {
  std::shared_ptr<Library> released;
  {
    std::lock_guard<std::mutex> hold(library_mutex);
    released.swap(library);
  }
  // Open documents hold the library too; it goes when the last of them is closed.
}

void set_last_error(unsigned long code, const char* text) {
  last_error = code;
  try {
    last_error_text = text;
  } catch (const std::bad_alloc&) {
    last_error_text.clear();
  }
}

void set_last_error_from_mupdf(int mupdf_code, unsigned long otherwise) {
  if (mupdf_code == FZ_ERROR_MEMORY) {
    set_last_error(FPDF_ERR_MEMORY, "out of memory");
  } else {
    set_last_error(otherwise, caught_text.c_str());
  }
}

int guarded_impl(fz_context* ctx, void (*body)(fz_context*, void*), void* arg) {
  try {
    KorExtract::run_mupdf_guarded(ctx, body, arg);
    return FZ_ERROR_NONE;
  } catch (const KorExtract::MupdfError& e) {
    try {
      caught_text = e.what();
    } catch (const std::bad_alloc&) {
      caught_text.clear();
    }
    return e.code();
  } catch (const std::bad_alloc&) {
    caught_text = "out of memory";  // fits the string's own storage: no allocation
    return FZ_ERROR_MEMORY;
  }
}

}  // namespace KvFpdf

void FPDF_InitLibrary() {
  try {
    KvFpdf::current_library();
  } catch (...) {
    // Documents retry when they are opened.
  }
}


unsigned long FPDF_GetLastError() { return KvFpdf::last_error; }

const char* KvFpdf_GetLastErrorText() { return KvFpdf::last_error_text.c_str(); }
