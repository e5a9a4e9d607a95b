// Where a PDF enters the system: take hold of its bytes, index its objects, find the catalog
// and the pages.
#include "pdf/open_document.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"
#include "pdf/xref_table_lines.h"

namespace KorExtract {

namespace {

thread_local std::string t_last_open_error;

// strerror_r comes in two forms; both are thread-safe.
[[maybe_unused]] std::string strerror_result(int rc, const char* buf) {
  return rc == 0 ? std::string(buf) : std::string("Unknown error");
}
[[maybe_unused]] std::string strerror_result(const char* text, const char*) {
  return text ? std::string(text) : std::string("Unknown error");
}

// The reference after the first "/Root" in [from, size) of the file's bytes, -1 when none;
// the same reading as parse_ref_id_after_key, without copying the file's tail.
int root_ref_in_bytes(const uint8_t* data, size_t size, size_t from) {
  if (from >= size) return -1;
  const char* base = reinterpret_cast<const char*>(data);
  const void* hit = memmem(base + from, size - from, "/Root", 5);
  if (!hit) return -1;
  const size_t key = static_cast<size_t>(static_cast<const char*>(hit) - base);
  const std::string_view bytes(base + key, size - key);
  // The key and its value as the value reader reads them, comments between them included.
  int num = -1;
  for_each_dict_entry(bytes, [&](const PdfDictEntry& entry) {
    if (entry.raw_key(bytes) == "Root" && entry.value.kind == PdfValueKind::kReference &&
        entry.value.ref_num > 0) {
      num = entry.value.ref_num;
    }
    return false;  // only the entry the search found
  });
  return num;
}

// Reads the whole file, as it is now, into private memory that the record owns: a file that
// another program truncates or rewrites while the document is open changes nothing the
// document reads (a mapping of the file itself raised SIGBUS at the first read past the new
// end). A file that is not a regular file is refused: a directory or device has no usable
// size, and a FIFO would block. The record keeps the reason when the file cannot be read.
bool read_file(const std::string& path, MappedFile& mf) {
  mf.path = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    mf.error = "open: " + system_error_text(errno);
    return false;
  }
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  struct stat st;
  if (fstat(fd, &st) != 0) {
    mf.error = "fstat: " + system_error_text(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    mf.error = "open: " + system_error_text(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
    return false;
  }
  if (st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > limits::kDefaultMaxBufferedFileBytes) {
    mf.error = "read: " + system_error_text(EFBIG);
    return false;
  }
  if (st.st_size == 0) return true;
  // Anonymous memory with its pages made at once: filling memory page by page faulted once a
  // page, which took pgfmanual's 10 MB 75 ms here against 16 ms made at once.
  const size_t length = static_cast<size_t>(st.st_size);
  void* addr = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (addr == MAP_FAILED) {
    mf.error = "read: " + system_error_text(errno);
    return false;
  }
  mf.addr = addr;
  mf.length = length;
  // The size seen now is what is read: a file that grows meanwhile is read to that size, one
  // that shrinks to its new end.
  auto* bytes = static_cast<uint8_t*>(addr);
  size_t filled = 0;
  while (filled < length) {
    const ssize_t got = ::read(fd, bytes + filled, length - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      mf.error = "read: " + system_error_text(errno);
      mf.release();
      return false;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  mprotect(addr, length, PROT_READ);
  mf.filled = filled;
  return true;
}

// Index, catalog and pages; shared by both ways of opening.
void build_document(KorPdfDocument& doc) {
  doc.parse_xref();
  if (doc.root_id <= 0) {
    int root = -1;
    if (doc.size > 6) {
      const char* base = reinterpret_cast<const char*>(doc.data);
      for (size_t pos = doc.size - 7;; --pos) {
        if (base[pos] == 't' && std::memcmp(base + pos, "trailer", 7) == 0) {
          root = root_ref_in_bytes(doc.data, doc.size, pos);
          if (doc.repaired_trailer.empty()) {
            doc.repaired_trailer = std::string(trailer_dict_at(base, doc.size, pos + 7));
          }
          break;
        }
        if (pos == 0) break;
      }
    }
    if (root <= 0) root = root_ref_in_bytes(doc.data, doc.size, 0);
    doc.root_id = root > 0 ? root : -1;
  }
  if (doc.root_id > 0) doc.find_pages();
  if (doc.page_ids.empty()) doc.build_fallback_pages_from_streams();
}

}  // namespace

const std::string& last_open_error() { return t_last_open_error; }

std::string system_error_text(int errnum) {
  char buf[256];
  buf[0] = '\0';
  return strerror_result(strerror_r(errnum, buf, sizeof buf), buf);
}

std::shared_ptr<KorPdfDocument> KorPdfDocument::open(const std::string& path) {
  t_last_open_error.clear();
  auto doc = std::make_shared<KorPdfDocument>();
  MappedFile record;
  const bool read = read_file(path, record);
  doc->mapped_file = std::move(record);
  if (!read) {
    t_last_open_error = doc->mapped_file.error;
    return nullptr;
  }
  doc->size = doc->mapped_file.filled;
  doc->data = doc->size != 0 ? static_cast<const uint8_t*>(doc->mapped_file.addr) : nullptr;
  build_document(*doc);
  return doc;
}

std::shared_ptr<KorPdfDocument> KorPdfDocument::open_from_memory(const std::vector<uint8_t>& bytes) {
  auto doc = std::make_shared<KorPdfDocument>();
  doc->owned = bytes;
  doc->size = doc->owned.size();
  doc->data = doc->owned.empty() ? nullptr : doc->owned.data();
  build_document(*doc);
  return doc;
}

std::shared_ptr<KorPdfDocument> KorPdfDocument::open_in_place(const uint8_t* bytes, size_t size) {
  auto doc = std::make_shared<KorPdfDocument>();
  doc->size = bytes == nullptr ? 0 : size;
  doc->data = doc->size == 0 ? nullptr : bytes;
  build_document(*doc);
  return doc;
}

}  // namespace KorExtract
