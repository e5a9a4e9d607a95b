// Saving a whole document, and importing pages from another (or the same) document.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pdfium/core_reading.h"
#include "pdfium/fpdf_internal.h"
#include "pdfium/optional_content_import.h"
#include "pdfium/page_range.h"
#include "pdfium/page_tree.h"
#include "pdfium/pdfium_limits.h"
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
  // Checked as the document core will read it: MuPDF reopens a file without a catalog as a
  // document of no pages.
  if (failure.empty()) failure = KvFpdf::written_pages_fault(document, bytes);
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

// False, with the reason as the last error, for a document that is not saved: one whose pages
// MuPDF does not read as the document core does.
bool may_be_saved(FPDF_DOCUMENT document) {
  if (document->pages_unlike_core.empty()) return true;
  KvFpdf::set_last_error(FPDF_ERR_FORMAT, document->pages_unlike_core.c_str());
  return false;
}

}  // namespace

FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* file_write, FPDF_DWORD) {
  if (document == nullptr || file_write == nullptr || file_write->WriteBlock == nullptr) return 0;
  KvFpdf::set_last_error(FPDF_ERR_SUCCESS);
  if (!may_be_saved(document)) return 0;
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

FPDF_BOOL KvFpdf_SaveAsCopyInto(FPDF_DOCUMENT document,
                                unsigned char* (*reserve)(void* user, size_t size), void* user) {
  if (document == nullptr || reserve == nullptr) return 0;
  KvFpdf::set_last_error(FPDF_ERR_SUCCESS);
  if (!may_be_saved(document)) return 0;
  bool refused = false;  // reserve had no memory
  auto place = [&](size_t size) {
    unsigned char* out = reserve(user, size);
    refused = out == nullptr;
    return out;
  };
  try {
    if (KvFpdf::write_verbatim(document, place)) return 1;
    if (refused) {
      KvFpdf::set_last_error(FPDF_ERR_MEMORY);
      return 0;
    }
    std::vector<unsigned char> bytes;
    if (!write_full_copy(document, bytes)) return 0;
    unsigned char* out = place(bytes.size());
    if (out == nullptr) {
      KvFpdf::set_last_error(FPDF_ERR_MEMORY);
      return 0;
    }
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return 1;
  } catch (const std::bad_alloc&) {
    KvFpdf::set_last_error(FPDF_ERR_MEMORY);
    return 0;
  }
}

namespace {

// The entries a page takes along into another document, its inherited ones included; the rest
// (annotations, structure, thumbnails) would pull in objects of the source beyond the page.
pdf_obj* const kImportedPageKeys[] = {
    PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
    PDF_NAME(BleedBox), PDF_NAME(TrimBox),   PDF_NAME(ArtBox),   PDF_NAME(Rotate),
    PDF_NAME(UserUnit)};
// Entries that only the page itself gives, and that change how it draws: its transparency
// group (the colour space its content blends in).
pdf_obj* const kImportedOwnPageKeys[] = {PDF_NAME(Group)};

// A copy in the map's document of page, under parent (a node of that document); its
// reference, which the caller owns.
pdf_obj* import_page(fz_context* ctx, pdf_graft_map* map, pdf_document* dest, pdf_obj* page,
                     pdf_obj* parent) {
  pdf_obj* dict = pdf_new_dict(ctx, dest, 12);
  pdf_obj* ref = nullptr;
  fz_try(ctx) {
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Page));
    for (pdf_obj* key : kImportedPageKeys) {
      pdf_obj* value = pdf_dict_get_inheritable(ctx, page, key);
      if (value != nullptr) pdf_dict_put_drop(ctx, dict, key, pdf_graft_mapped_object(ctx, map, value));
    }
    for (pdf_obj* key : kImportedOwnPageKeys) {
      pdf_obj* value = pdf_dict_get(ctx, page, key);
      if (value != nullptr) {
        pdf_dict_put_drop(ctx, dict, key, pdf_graft_mapped_object(ctx, map, value));
      }
    }
    // A node written in place in its parent's /Kids cannot be pointed at.
    if (pdf_is_indirect(ctx, parent)) pdf_dict_put(ctx, dict, PDF_NAME(Parent), parent);
    ref = pdf_add_object(ctx, dest, dict);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, dict); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return ref;
}

// kids with added put in at place, as a new array of doc.
pdf_obj* spliced_kids(fz_context* ctx, pdf_document* doc, pdf_obj* kids, int place,
                      pdf_obj* added) {
  const int old_count = pdf_array_len(ctx, kids), added_count = pdf_array_len(ctx, added);
  pdf_obj* spliced = pdf_new_array(ctx, doc, old_count + added_count);
  fz_try(ctx) {
    for (int i = 0; i < place; ++i) pdf_array_push(ctx, spliced, pdf_array_get(ctx, kids, i));
    for (int i = 0; i < added_count; ++i) pdf_array_push(ctx, spliced, pdf_array_get(ctx, added, i));
    for (int i = place; i < old_count; ++i) pdf_array_push(ctx, spliced, pdf_array_get(ctx, kids, i));
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, spliced);
    fz_rethrow(ctx);
  }
  return spliced;
}

// The failure of a page-tree walk, as the last error; false when it went through.
bool tree_failed(const KvFpdf::PageTree& tree, const char* whose) {
  if (tree.out_of_memory) {
    KvFpdf::set_last_error(FPDF_ERR_MEMORY);
  } else if (tree.cut) {
    const std::string text = std::string("the ") + whose +
                             " page tree names more kids than the walk's budget of " +
                             std::to_string(tree.budget) + " for its objects";
    KvFpdf::set_last_error(FPDF_ERR_PAGE, text.c_str());
  } else if (tree.root == nullptr) {
    const std::string text = std::string("the ") + whose + " document has no page tree";
    KvFpdf::set_last_error(FPDF_ERR_FORMAT, text.c_str());
  } else {
    return false;
  }
  return true;
}

}  // namespace

FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc,
                           FPDF_BYTESTRING page_range, int index) {
  if (dest_doc == nullptr || src_doc == nullptr) return 0;
  // A range counts the pages as the document core does, which this source's pages are not.
  if (!src_doc->pages_unlike_core.empty()) {
    KvFpdf::set_last_error(FPDF_ERR_FORMAT,
                           ("the source document: " + src_doc->pages_unlike_core).c_str());
    return 0;
  }
  dest_doc->modified = true;
  KvFpdf::set_last_error(FPDF_ERR_SUCCESS);
  try {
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
    // The source's pages as its tree holds them: a /Count it claims is never trusted.
    KvFpdf::PageTree source;
    int code = guarded(dest_doc->ctx, [&](fz_context* ctx) {
      KvFpdf::walk_page_tree(ctx, from->doc, false, source);
    });
    if (code != 0) {
      KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_FORMAT);
      return 0;
    }
    if (tree_failed(source, "source")) return 0;
    const int source_count = static_cast<int>(source.pages.size());
    std::vector<int> wanted;
    if (page_range == nullptr) {
      for (int i = 0; i < source_count; ++i) wanted.push_back(i);
    } else {
      std::string reason;
      if (!KvFpdf::parse_page_range(page_range, source_count, wanted, reason)) {
        KvFpdf::set_last_error(FPDF_ERR_PAGE, reason.c_str());
        return 0;
      }
    }
    // Time linear in the pages: each page is copied once, and all of them go into the /Kids
    // of the node that holds the place in one new array. Inserting them one by one moved the
    // node's whole /Kids at every page: 80,000 to 320,000 pages took 12.5 times as long.
    KvFpdf::PageTree target, recounted;
    bool target_failed = false, root_is_page = false;
    code = guarded(dest_doc->ctx, [&](fz_context* ctx) {
      pdf_document* dest = dest_doc->doc;
      KvFpdf::walk_page_tree(ctx, dest, false, target);
      if (target.out_of_memory || target.cut || target.root == nullptr) {
        target_failed = true;
        return;
      }
      // A catalog whose /Pages is a page has no node to put pages into.
      if (!target.pages.empty() && target.pages.front().node == nullptr) {
        root_is_page = true;
        return;
      }
      const int count = static_cast<int>(target.pages.size());
      const int at = std::clamp(index, 0, count);
      pdf_obj* node = target.root;
      int place = pdf_array_len(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
      if (at < count) {
        node = target.pages[static_cast<size_t>(at)].node;
        place = target.pages[static_cast<size_t>(at)].kid;
      } else if (count > 0) {
        node = target.pages.back().node;
        place = target.pages.back().kid + 1;
      }
      pdf_graft_map* map = nullptr;
      pdf_obj* added = nullptr;
      fz_var(map);
      fz_var(added);
      fz_try(ctx) {
        map = pdf_new_graft_map(ctx, dest);
        added = pdf_new_array(ctx, dest, static_cast<int>(wanted.size()));
        for (int page : wanted) {
          pdf_array_push_drop(ctx, added,
                              import_page(ctx, map, dest, source.pages[static_cast<size_t>(page)].page,
                                          node));
        }
        pdf_dict_put_drop(ctx, node, PDF_NAME(Kids),
                          spliced_kids(ctx, dest, pdf_dict_get(ctx, node, PDF_NAME(Kids)), place,
                                       added));
        // The layers the pages' content names, with the source's settings: without them every
        // layer shows, those the source hides included.
        KvFpdf::import_optional_content(ctx, map, dest, from->doc);
        // Every node counts the pages it now holds.
        KvFpdf::walk_page_tree(ctx, dest, true, recounted);
      }
      fz_always(ctx) {
        pdf_drop_obj(ctx, added);
        pdf_drop_graft_map(ctx, map);
      }
      fz_catch(ctx) { fz_rethrow(ctx); }
    });
    if (code != 0) {
      KvFpdf::set_last_error_from_mupdf(code, FPDF_ERR_UNKNOWN);
      return 0;
    }
    if (root_is_page) {
      KvFpdf::set_last_error(FPDF_ERR_FORMAT,
                             "the destination's catalog names a page as its /Pages, not a node");
      return 0;
    }
    return tree_failed(target_failed ? target : recounted, "destination") ? 0 : 1;
  } catch (const std::bad_alloc&) {
    KvFpdf::set_last_error(FPDF_ERR_MEMORY);
    return 0;
  }
}
