#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "pdfium/core_reading.h"
#include "pdfium/fpdf_internal.h"
#include "pdfium/page_tree.h"
#include "pdfium/parked_document.h"
#include "pdfium/pdfium_limits.h"

using KvFpdf::guarded;
using KvFpdf::set_last_error;

KvFpdfDocument::~KvFpdfDocument() {
  if (ctx == nullptr) return;
  pdf_document* closing = doc;
  guarded(ctx, [&](fz_context* c) { pdf_drop_document(c, closing); });
  fz_drop_context(ctx);
}

namespace KvFpdf {

void DocumentBytes::own(std::vector<unsigned char> bytes) {
  own_ = std::move(bytes);
  holder_.reset();
  released_holder_.reset();
  held_data_ = nullptr;
  held_size_ = 0;
}

void DocumentBytes::hold(std::shared_ptr<const void> holder, const unsigned char* data,
                         size_t size) {
  own_ = std::vector<unsigned char>();
  holder_ = std::move(holder);
  released_holder_.reset();
  held_data_ = data;
  held_size_ = size;
}

bool DocumentBytes::held_by(const std::shared_ptr<const void>& holder, const void* data,
                            size_t size) const {
  if (!own_.empty() || !holder || held_data_ != data || held_size_ != size) return false;
  // The same owner, whether this document holds it now or let it go while it was kept.
  if (holder_) return !holder_.owner_before(holder) && !holder.owner_before(holder_);
  return !released_holder_.owner_before(holder) && !holder.owner_before(released_holder_);
}

void DocumentBytes::release_holder() {
  if (!holder_) return;
  released_holder_ = holder_;
  holder_.reset();
}

bool DocumentBytes::retake_holder() {
  if (!own_.empty() || holder_ || held_size_ == 0) return true;
  holder_ = released_holder_.lock();
  return holder_ != nullptr;
}

}  // namespace KvFpdf

namespace {

const char* password_text(FPDF_BYTESTRING password) {
  return password != nullptr ? password : "";
}

// A document with its own context, not yet holding a PDF; null with FPDF_ERR_MEMORY set when
// no context can be made.
std::unique_ptr<KvFpdfDocument> new_document_shell() {
  auto document = std::make_unique<KvFpdfDocument>();
  document->library = KvFpdf::current_library();
  document->ctx = fz_clone_context(document->library->base);
  if (document->ctx == nullptr) {
    set_last_error(FPDF_ERR_MEMORY);
    return nullptr;
  }
  return document;
}

// Parses the document's bytes and checks the password.
FPDF_DOCUMENT open_document_bytes(std::unique_ptr<KvFpdfDocument> document) {
  KvFpdfDocument* d = document.get();
  if (d->file_bytes.empty()) {
    set_last_error(FPDF_ERR_FORMAT, "the document has no bytes");
    return nullptr;
  }
  bool password_refused = false;
  const int code = guarded(d->ctx, [&](fz_context* ctx) {
    fz_stream* stream = fz_open_memory(ctx, d->file_bytes.data(), d->file_bytes.size());
    fz_try(ctx) { d->doc = pdf_open_document_with_stream(ctx, stream); }
    fz_always(ctx) { fz_drop_stream(ctx, stream); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    if (pdf_needs_password(ctx, d->doc) &&
        !pdf_authenticate_password(ctx, d->doc, d->password.c_str())) {
      password_refused = true;
    }
  });
  if (code != 0) {
    KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_FORMAT);
    return nullptr;
  }
  if (password_refused) {
    set_last_error(FPDF_ERR_PASSWORD, d->password.empty()
                                          ? "the document needs a password"
                                          : "the password given does not open the document");
    return nullptr;
  }
  // The pages, and the objects on the way to them, as the document core reads them.
  if (!KvFpdf::read_pages_as_core(d)) return nullptr;
  set_last_error(FPDF_ERR_SUCCESS);
  return document.release();
}

// The kept document when bytes equal its own, else a new document owning them.
FPDF_DOCUMENT open_owned_bytes(std::vector<unsigned char> bytes, FPDF_BYTESTRING password) {
  if (std::unique_ptr<KvFpdfDocument> kept =
          KvFpdf::take_parked_equal(bytes.data(), bytes.size(), password_text(password))) {
    set_last_error(FPDF_ERR_SUCCESS);
    return kept.release();
  }
  std::unique_ptr<KvFpdfDocument> document = new_document_shell();
  if (!document) return nullptr;
  document->file_bytes.own(std::move(bytes));
  document->password = password_text(password);
  return open_document_bytes(std::move(document));
}

// Reads the whole file into bytes. False when the file is no regular file or cannot be read
// to its end within kMaxDocumentFileBytes.
bool read_whole_file(const char* path, std::vector<unsigned char>& bytes) {
  // Without blocking: opening a FIFO for reading would wait for a writer forever.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  struct stat before{};
  if (::fstat(fd, &before) != 0) return false;
  // Only a regular file has an end: a device such as /dev/zero reads on without one.
  if (!S_ISREG(before.st_mode)) return false;
  // Read in blocks until the end rather than trusting the size seen beforehand: the file may
  // change meanwhile, and what was read is what gets parsed. The size seen still sets the room
  // of the copy, so that its bytes land once in memory that is not moved again: growing the
  // copy as the blocks came took source2e's 5.7 MB 45 ms instead of 19.
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(
      before.st_size > 0 ? static_cast<uint64_t>(before.st_size) : 0,
      KvFpdf::kMaxDocumentFileBytes)));
  unsigned char block[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (bytes.size() + static_cast<size_t>(got) > KvFpdf::kMaxDocumentFileBytes) return false;
    bytes.insert(bytes.end(), block, block + got);
  }
}

}  // namespace

FPDF_DOCUMENT FPDF_LoadDocument(FPDF_BYTESTRING file_path, FPDF_BYTESTRING password) {
  try {
    std::vector<unsigned char> bytes;
    if (file_path == nullptr || !read_whole_file(file_path, bytes)) {
      set_last_error(FPDF_ERR_FILE);
      return nullptr;
    }
    return open_owned_bytes(std::move(bytes), password);
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return nullptr;
  }
}

FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data_buf, size_t size,
                                     FPDF_BYTESTRING password) {
  if (data_buf == nullptr && size != 0) {
    set_last_error(FPDF_ERR_FILE);
    return nullptr;
  }
  try {
    if (std::unique_ptr<KvFpdfDocument> kept =
            KvFpdf::take_parked_equal(data_buf, size, password_text(password))) {
      set_last_error(FPDF_ERR_SUCCESS);
      return kept.release();
    }
    // An own copy: the document may then be kept for reopening after the caller's bytes are
    // gone.
    const auto* data = static_cast<const unsigned char*>(data_buf);
    return open_owned_bytes(std::vector<unsigned char>(data, data + size), password);
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return nullptr;
  }
}

FPDF_DOCUMENT FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password) {
  if (size < 0) {
    set_last_error(FPDF_ERR_FILE);
    return nullptr;
  }
  return FPDF_LoadMemDocument64(data_buf, static_cast<size_t>(size), password);
}

FPDF_DOCUMENT KvFpdf_LoadHeldMemDocument(std::shared_ptr<const void> holder, const void* data_buf,
                                         size_t size, FPDF_BYTESTRING password) {
  if (!holder || (data_buf == nullptr && size != 0)) {
    set_last_error(FPDF_ERR_FILE);
    return nullptr;
  }
  try {
    const auto* data = static_cast<const unsigned char*>(data_buf);
    if (std::unique_ptr<KvFpdfDocument> kept =
            KvFpdf::take_parked_held(holder, data, size, password_text(password))) {
      set_last_error(FPDF_ERR_SUCCESS);
      return kept.release();
    }
    std::unique_ptr<KvFpdfDocument> document = new_document_shell();
    if (!document) return nullptr;
    document->file_bytes.hold(std::move(holder), data, size);
    document->password = password_text(password);
    return open_document_bytes(std::move(document));
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return nullptr;
  }
}

FPDF_DOCUMENT FPDF_CreateNewDocument() {
  try {
    std::unique_ptr<KvFpdfDocument> document = new_document_shell();
    if (!document) return nullptr;
    document->modified = true;  // no bytes of its own to compare with
    KvFpdfDocument* d = document.get();
    const int code = guarded(d->ctx, [&](fz_context* ctx) { d->doc = pdf_create_document(ctx); });
    if (code != 0) {
      KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_UNKNOWN);
      return nullptr;
    }
    return document.release();
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return nullptr;
  }
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  if (document == nullptr) return;
  std::unique_ptr<KvFpdfDocument> closing(document);
  // Kept only while its library is the current one: a torn-down library is not revived.
  if (!closing->modified && closing->file_bytes.size() <= KvFpdf::kMaxParkedDocumentBytes &&
      closing->library == KvFpdf::library_if_any()) {
    KvFpdf::park_document(std::move(closing));
  }
}

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  if (document == nullptr) return 0;
  try {
    KvFpdf::PageTree tree;
    if (guarded(document->ctx, [&](fz_context* ctx) {
          KvFpdf::walk_page_tree(ctx, document->doc, false, tree);
        }) != 0) {
      return 0;
    }
    return static_cast<int>(std::min<size_t>(tree.pages.size(), INT_MAX));
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return 0;
  }
}
