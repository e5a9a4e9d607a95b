#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "pdfium/fpdf_internal.h"
#include "pdfium/pdfium_limits.h"

using KvFpdf::guarded;
using KvFpdf::set_last_error;

KvFpdfDocument::~KvFpdfDocument() {
  if (ctx == nullptr) return;
  pdf_document* closing = doc;
  guarded(ctx, [&](fz_context* c) { pdf_drop_document(c, closing); });
  fz_drop_context(ctx);
}

namespace {

// The last document closed unchanged, kept so that opening the same bytes again costs a
// comparison instead of a parse: callers that reopen a file for every page (the renderer, the
// drawings lister) would otherwise parse it once per page. 100 pages of source2e.pdf rendered
// in 0.47 s with it against 3.22 s without (bench/render_bench.py --max-pages 100). A
// document is reused only when its bytes equal, byte for byte, what is opened now, so a file
// changed on disk is parsed anew. At most one document is kept, and only one whose own bytes
// are at most kMaxParkedDocumentBytes. Only a document whose modified flag is clear is kept:
// every function that may change a document sets the flag on entry, before its first change.
std::mutex parked_mutex;
KvFpdfDocument* parked = nullptr;  // guarded by parked_mutex; owned

std::unique_ptr<KvFpdfDocument> take_parked() {
  std::lock_guard<std::mutex> hold(parked_mutex);
  std::unique_ptr<KvFpdfDocument> taken(parked);
  parked = nullptr;
  return taken;
}

void park(std::unique_ptr<KvFpdfDocument> document) {
  std::unique_ptr<KvFpdfDocument> replaced;
  std::lock_guard<std::mutex> hold(parked_mutex);
  replaced.reset(parked);
  parked = document.release();
}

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

// Parses the document's own bytes and checks the password.
FPDF_DOCUMENT open_own_bytes(std::unique_ptr<KvFpdfDocument> document) {
  KvFpdfDocument* d = document.get();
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
    set_last_error(FPDF_ERR_PASSWORD);
    return nullptr;
  }
  set_last_error(FPDF_ERR_SUCCESS);
  return document.release();
}

using FileStamp = KvFpdfDocument::FileStamp;

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// A file's status change time is set by the kernel's clock on every write and cannot be set
// by hand. When it lies this far in the past at the time the file is read, any later change
// gets a later status time, so an unchanged stamp proves unchanged bytes. A file changed
// more recently is compared byte by byte instead: timestamps are coarse, and two writes in
// one clock tick can leave the same stamp.
constexpr int64_t kQuietSeconds = 2;

bool quiet_since(const FileStamp& stamp) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return now.tv_sec - stamp.ctime_sec > kQuietSeconds;
}

struct FileRead {
  bool same = false;            // equal to the known bytes; bytes stays empty
  bool has_stamp = false;       // stamp holds for what was read
  FileStamp stamp{};
};

// Reads the whole file into bytes. While it matches known (when given) nothing is stored:
// the blocks are only compared. A stamp that proves known still current ends the read before
// it starts. False when the file is no regular file or cannot be read to its end.
bool read_whole_file(const char* path, const std::vector<unsigned char>* known,
                     const FileStamp* known_stamp, std::vector<unsigned char>& bytes,
                     FileRead& result) {
  result = FileRead();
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
  if (known != nullptr && known_stamp != nullptr && stamp_of(before) == *known_stamp) {
    result.same = true;
    result.has_stamp = true;
    result.stamp = *known_stamp;
    return true;
  }
  // Read in blocks until the end rather than trusting the size seen beforehand: the file may
  // change meanwhile, and what was read is what gets parsed. The size seen still sets the room
  // of a new copy, so that its bytes land once in memory that is not moved again: growing the
  // copy as the blocks came took source2e's 5.7 MB 45 ms instead of 19.
  const size_t expected = static_cast<size_t>(std::min<uint64_t>(
      before.st_size > 0 ? static_cast<uint64_t>(before.st_size) : 0,
      KvFpdf::kMaxDocumentFileBytes));
  unsigned char block[1 << 16];
  size_t matched = 0;  // bytes equal to the start of *known, while bytes is empty
  bool matching = known != nullptr;
  for (;;) {
    const ssize_t got_signed = ::read(fd, block, sizeof block);
    if (got_signed < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const size_t got = static_cast<size_t>(got_signed);
    if (got == 0) break;
    if (matching) {
      if (matched + got <= known->size() &&
          std::memcmp(known->data() + matched, block, got) == 0) {
        matched += got;
        continue;
      }
      matching = false;
      bytes.assign(known->begin(), known->begin() + static_cast<std::ptrdiff_t>(matched));
    }
    if (bytes.size() + got > KvFpdf::kMaxDocumentFileBytes) return false;
    if (bytes.capacity() < expected) bytes.reserve(expected);
    bytes.insert(bytes.end(), block, block + got);
  }
  if (matching) {
    result.same = matched == known->size();
    if (!result.same) {
      bytes.assign(known->begin(), known->begin() + static_cast<std::ptrdiff_t>(matched));
    }
  }
  struct stat after{};
  if (::fstat(fd, &after) == 0 && stamp_of(after) == stamp_of(before) &&
      quiet_since(stamp_of(after))) {
    result.has_stamp = true;
    result.stamp = stamp_of(after);
  }
  return true;
}

}  // namespace

FPDF_DOCUMENT FPDF_LoadDocument(FPDF_BYTESTRING file_path, FPDF_BYTESTRING password) {
  try {
    std::unique_ptr<KvFpdfDocument> candidate = take_parked();
    if (candidate && candidate->password != password_text(password)) candidate.reset();
    std::vector<unsigned char> bytes;
    FileRead read;
    if (file_path == nullptr ||
        !read_whole_file(file_path, candidate ? &candidate->file_bytes : nullptr,
                         candidate && candidate->has_file_stamp ? &candidate->file_stamp
                                                                : nullptr,
                         bytes, read)) {
      set_last_error(FPDF_ERR_FILE);
      return nullptr;
    }
    if (read.same) {
      candidate->has_file_stamp = read.has_stamp;
      candidate->file_stamp = read.stamp;
      set_last_error(FPDF_ERR_SUCCESS);
      return candidate.release();
    }
    candidate.reset();
    std::unique_ptr<KvFpdfDocument> document = new_document_shell();
    if (!document) return nullptr;
    document->file_bytes = std::move(bytes);
    document->password = password_text(password);
    document->has_file_stamp = read.has_stamp;
    document->file_stamp = read.stamp;
    return open_own_bytes(std::move(document));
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
    const auto* data = static_cast<const unsigned char*>(data_buf);
    std::unique_ptr<KvFpdfDocument> candidate = take_parked();
    // A document kept from a path is no longer tied to its file once memory bytes match it.
    if (candidate && candidate->file_bytes.size() == size &&
        (size == 0 || std::memcmp(candidate->file_bytes.data(), data, size) == 0) &&
        candidate->password == password_text(password)) {
      candidate->has_file_stamp = false;
      set_last_error(FPDF_ERR_SUCCESS);
      return candidate.release();
    }
    candidate.reset();
    std::unique_ptr<KvFpdfDocument> document = new_document_shell();
    if (!document) return nullptr;
    // An own copy: the document may then be kept for reopening after the caller's bytes are
    // gone.
    document->file_bytes.assign(data, data + size);
    document->password = password_text(password);
    return open_own_bytes(std::move(document));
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
    park(std::move(closing));
  }
}

void KvFpdf::drop_parked_document() { take_parked().reset(); }

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  if (document == nullptr) return 0;
  int count = 0;
  if (guarded(document->ctx,
              [&](fz_context* ctx) { count = pdf_count_pages(ctx, document->doc); }) != 0) {
    return 0;
  }
  return count;
}
