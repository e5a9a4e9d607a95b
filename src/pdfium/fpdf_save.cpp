// Saving a whole document, and importing pages from another (or the same) document.
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pdfium/fpdf_internal.h"
#include "pdfium/page_range.h"
#include "pdfium/verbatim_save.h"

using KvFpdf::guarded;

namespace {

// The document written whole into bytes, its encryption kept or, with PDF_ENCRYPT_NONE, left
// out; false, with the reason as the last error, when MuPDF cannot write it.
bool write_document(FPDF_DOCUMENT document, std::vector<unsigned char>& bytes,
                    int encryption = PDF_ENCRYPT_KEEP) {
  // The writer may renumber and compact the document's objects as it goes.
  document->modified = true;
  fz_buffer* written = nullptr;
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    written = fz_new_buffer(ctx, 1 << 16);
    fz_output* out = nullptr;
    fz_var(out);
    fz_try(ctx) {
      out = fz_new_output_with_buffer(ctx, written);
      pdf_write_options options = pdf_default_write_options;
      options.do_encrypt = encryption;
      pdf_write_document(ctx, document->doc, out, &options);
      fz_close_output(ctx, out);
    }
    fz_always(ctx) { fz_drop_output(ctx, out); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  bool copied = false;
  if (code == 0) {
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(document->ctx, written, &data);
    try {
      bytes.assign(data, data + size);
      copied = true;
    } catch (const std::bad_alloc&) {
    }
  }
  fz_drop_buffer(document->ctx, written);
  if (code != 0) KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_UNKNOWN);
  if (code == 0 && !copied) KvFpdf::set_last_error(FPDF_ERR_MEMORY);
  return copied;
}

// Empty when bytes open again as a document with the password document was opened with;
// otherwise why not.
std::string reopen_failure(FPDF_DOCUMENT document, const std::vector<unsigned char>& bytes) {
  std::string failure;
  const char* password = document->password.c_str();
  bool opened = false, readable = false;
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    fz_stream* stream = fz_open_memory(ctx, bytes.data(), bytes.size());
    pdf_document* copy = nullptr;
    fz_var(copy);
    fz_try(ctx) {
      copy = pdf_open_document_with_stream(ctx, stream);
      opened = true;
      readable = !pdf_needs_password(ctx, copy) || pdf_authenticate_password(ctx, copy, password);
    }
    fz_always(ctx) {
      pdf_drop_document(ctx, copy);
      fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (code == FZ_ERROR_MEMORY) throw std::bad_alloc();
  if (!opened) {
    KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_FORMAT);
    failure = std::string("the written file does not open again: ") + KvFpdf_GetLastErrorText();
  } else if (!readable) {
    failure = "the written file asks for a password that the document was not opened with";
  }
  return failure;
}

// A full save that opens again. MuPDF's writer keeps an /Encrypt entry it cannot use (a
// repaired file without an /ID, or whose repair lost the encryption dictionary, as a file with
// bytes before its header does): the copy then asks for a password nobody has. A document
// that needed no password to be read is then written without its encryption, as every reader
// sees it; one opened with a password is not, and the save fails saying why.
bool write_full_copy(FPDF_DOCUMENT document, std::vector<unsigned char>& bytes) {
  if (!write_document(document, bytes)) return false;
  std::string failure = reopen_failure(document, bytes);
  if (!failure.empty() && document->password.empty()) {
    if (!write_document(document, bytes, PDF_ENCRYPT_NONE)) return false;
    failure = reopen_failure(document, bytes);
  }
  if (failure.empty()) return true;
  KvFpdf::set_last_error(FPDF_ERR_FORMAT, failure.c_str());
  return false;
}

// A document over a copy of bytes, in dest's library, so that its objects may be grafted
// into dest.
std::unique_ptr<KvFpdfDocument> open_copy(FPDF_DOCUMENT dest, std::vector<unsigned char> bytes) {
  auto copy = std::make_unique<KvFpdfDocument>();
  copy->library = dest->library;
  copy->ctx = fz_clone_context(dest->library->base);
  if (copy->ctx == nullptr) return nullptr;
  copy->file_bytes.own(std::move(bytes));
  copy->modified = true;
  KvFpdfDocument* c = copy.get();
  const int code = guarded(c->ctx, [&](fz_context* ctx) {
    fz_stream* stream = fz_open_memory(ctx, c->file_bytes.data(), c->file_bytes.size());
    fz_try(ctx) { c->doc = pdf_open_document_with_stream(ctx, stream); }
    fz_always(ctx) { fz_drop_stream(ctx, stream); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (code != 0) return nullptr;
  return copy;
}

}  // namespace

FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* file_write, FPDF_DWORD) {
  if (document == nullptr || file_write == nullptr || file_write->WriteBlock == nullptr) return 0;
  KvFpdf::set_last_error(FPDF_ERR_SUCCESS);
  std::vector<unsigned char> bytes;
  try {
    if (!KvFpdf::write_verbatim(document, bytes) && !write_full_copy(document, bytes)) return 0;
  } catch (const std::bad_alloc&) {
    KvFpdf::set_last_error(FPDF_ERR_MEMORY);
    return 0;
  }
  // As few blocks as the callback's size type allows (one, where unsigned long holds any
  // size): a sink that collects the file in memory then sizes its storage once, where blocks
  // of a megabyte made it move all it held at every growth.
  const size_t largest = std::numeric_limits<unsigned long>::max();
  for (size_t offset = 0; offset < bytes.size();) {
    const size_t size = std::min(largest, bytes.size() - offset);
    if (file_write->WriteBlock(file_write, bytes.data() + offset,
                               static_cast<unsigned long>(size)) == 0) {
      KvFpdf::set_last_error(FPDF_ERR_FILE, "the sink refused the written bytes");
      return 0;
    }
    offset += size;
  }
  return 1;
}

FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc,
                           FPDF_BYTESTRING page_range, int index) {
  if (dest_doc == nullptr || src_doc == nullptr) return 0;
  dest_doc->modified = true;
  KvFpdf::set_last_error(FPDF_ERR_SUCCESS);
  try {
    const int count = FPDF_GetPageCount(src_doc);
    std::vector<int> pages;
    if (page_range == nullptr) {
      for (int i = 0; i < count; ++i) pages.push_back(i);
    } else if (!KvFpdf::parse_page_range(page_range, count, pages)) {
      return 0;
    }
    // A document importing from itself would read pages it is inserting, and a document of
    // another library shares no locks with dest: both import from a saved copy instead.
    std::unique_ptr<KvFpdfDocument> copy;
    FPDF_DOCUMENT from = src_doc;
    if (src_doc == dest_doc || src_doc->library != dest_doc->library) {
      std::vector<unsigned char> bytes;
      if (!write_document(src_doc, bytes)) return 0;
      copy = open_copy(dest_doc, std::move(bytes));
      if (!copy) return 0;
      from = copy.get();
    }
    const int dest_count = FPDF_GetPageCount(dest_doc);
    const int at = std::clamp(index, 0, dest_count);
    const int* wanted = pages.data();
    const int wanted_count = static_cast<int>(pages.size());
    // Time linear in the pages: the source's page tree is mapped once, so finding a page
    // costs no walk of the tree, and the pages go in last first, each at the same place, where
    // finding that place walks at most the pages before it (none, for the front). Finding a
    // source page by walking, and the place after the pages inserted so far, took 8,192 pages
    // 17.6 s against 0.63 s for 2,048.
    const int code = guarded(dest_doc->ctx, [&](fz_context* ctx) {
      pdf_graft_map* map = nullptr;
      bool tree_loaded = false;
      fz_var(map);
      fz_var(tree_loaded);
      fz_try(ctx) {
        pdf_load_page_tree(ctx, from->doc);
        tree_loaded = true;
        map = pdf_new_graft_map(ctx, dest_doc->doc);
        for (int i = wanted_count - 1; i >= 0; --i) {
          pdf_graft_mapped_page(ctx, map, at, from->doc, wanted[i]);
        }
      }
      fz_always(ctx) {
        pdf_drop_graft_map(ctx, map);
        if (tree_loaded) pdf_drop_page_tree(ctx, from->doc);
      }
      fz_catch(ctx) { fz_rethrow(ctx); }
    });
    if (code != 0) KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_UNKNOWN);
    return code == 0 ? 1 : 0;
  } catch (const std::bad_alloc&) {
    KvFpdf::set_last_error(FPDF_ERR_MEMORY);
    return 0;
  }
}
