// Where a PDF enters the system: take hold of its bytes, index its objects, find the catalog
// and the pages.
#include "pdf/open_document.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"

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
  size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - base) + 5;
  while (pos < size && is_text_space(data[pos])) ++pos;
  if (pos >= size) return -1;
  int num = 0, gen = 0;
  if (!kv_parse_obj_ref_bounded(base + pos, base + size, num, gen) || num <= 0) return -1;
  return num;
}

// Maps the file; the record keeps the reason when it cannot. A file that is not a regular
// file is refused outright: a directory or device has no usable size, and a FIFO would block.
bool map_file(const std::string& path, MappedFile& mf, bool& refused) {
  refused = false;
  mf.path = path;
  mf.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (mf.fd < 0) {
    mf.error = "open: " + system_error_text(errno);
    return false;
  }
  struct stat st;
  if (fstat(mf.fd, &st) != 0) {
    mf.error = "fstat: " + system_error_text(errno);
    ::close(mf.fd);
    mf.fd = -1;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    mf.error = "open: " + system_error_text(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
    refused = true;
    return false;
  }
  if (st.st_size <= 0) return false;
  if (static_cast<unsigned long long>(st.st_size) > SIZE_MAX) {
    mf.error = "mmap: " + system_error_text(EFBIG);
    return false;
  }
  const size_t length = static_cast<size_t>(st.st_size);
  void* addr = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mf.fd, 0);
  if (addr == MAP_FAILED) {
    mf.error = "mmap: " + system_error_text(errno);
    return false;
  }
  madvise(addr, length, MADV_SEQUENTIAL);
  mf.addr = addr;
  mf.length = length;
  return true;
}

// The buffered fallback: reads the whole file, or fails with the reason. A size that cannot
// be told, or that is beyond what can be held, fails instead of throwing an allocation error.
bool read_file_buffered(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = "open: " + system_error_text(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "open: " + system_error_text(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
    return false;
  }
  std::ifstream in(path, std::ios::in | std::ios::binary | std::ios::ate);
  if (!in.is_open()) {
    error = "open: " + system_error_text(errno ? errno : ENOENT);
    return false;
  }
  const std::streamoff end = static_cast<std::streamoff>(in.tellg());
  if (end < 0 || static_cast<unsigned long long>(end) > limits::kDefaultMaxBufferedFileBytes) {
    error = "read: " + system_error_text(end < 0 ? EIO : EFBIG);
    return false;
  }
  try {
    out.resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    error = "read: " + system_error_text(ENOMEM);
    return false;
  }
  in.seekg(0, std::ios::beg);
  if (end > 0) {
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(end));
    if (in.gcount() != static_cast<std::streamsize>(end)) {
      error = "read: " + system_error_text(EIO);
      out.clear();
      return false;
    }
  }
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
  MappedFile mf;
  bool refused = false;
  map_file(path, mf, refused);
  doc->mapped_file = std::move(mf);
  if (refused) {
    t_last_open_error = doc->mapped_file.error;
    return nullptr;
  }
  if (doc->mapped_file.addr != nullptr && doc->mapped_file.length != 0) {
    doc->size = doc->mapped_file.length;
    doc->data = static_cast<const uint8_t*>(doc->mapped_file.addr);
  } else {
    std::string error;
    if (!read_file_buffered(path, doc->owned, error)) {
      t_last_open_error = doc->mapped_file.error.empty() ? error : doc->mapped_file.error;
      return nullptr;
    }
    doc->size = doc->owned.size();
    doc->data = doc->owned.empty() ? nullptr : doc->owned.data();
  }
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

}  // namespace KorExtract
