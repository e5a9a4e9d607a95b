#include "pdfium/core_reading.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "pdf/object_headers.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"
#include "pdfium/page_tree.h"
#include "pdfium/pdfium_limits.h"

namespace KvFpdf {
namespace {

using KorExtract::KorPdfDocument;

// Whether MuPDF's reading of the file may hold other pages than the core's: it rebuilt the
// index by scanning, it stopped at a link of the cross-reference chain it does not read (the
// core reads "403.0" as 403), or it finds no page tree, or one without kids.
bool may_read_pages_otherwise(fz_context* ctx, pdf_document* doc) {
  if (doc->repair_attempted) return true;
  for (int i = 0; i < doc->num_xref_sections; ++i) {
    pdf_obj* trailer = doc->xref_sections[i].trailer;
    for (pdf_obj* key : {PDF_NAME(Prev), PDF_NAME(XRefStm)}) {
      pdf_obj* link = pdf_dict_get(ctx, trailer, key);
      if (link != nullptr && (pdf_is_indirect(ctx, link) || !pdf_is_int(ctx, link))) return true;
    }
  }
  pdf_obj* pages = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
  return !pdf_is_dict(ctx, pages) || pdf_array_len(ctx, pdf_dict_get(ctx, pages, PDF_NAME(Kids))) == 0;
}

// What a step did: nothing went wrong, MuPDF failed it (it is passed over), or memory ran out.
enum class Step { done, failed, out_of_memory };

Step step_result(int code) {
  if (code == 0) return Step::done;
  return code == FZ_ERROR_MEMORY ? Step::out_of_memory : Step::failed;
}

// One page MuPDF finds: its object number (0 for a page written in place), and the number of
// the one content stream it draws (0 when it draws none or several).
struct MupdfPage {
  int num;
  int content;
};

// MuPDF's pages by the shared walk. Throws std::bad_alloc when memory runs out.
Step mupdf_pages(KvFpdfDocument* document, std::vector<MupdfPage>& pages) {
  PageTree tree;
  int code = guarded(document->ctx, [&](fz_context* ctx) {
    walk_page_tree(ctx, document->doc, false, tree);
  });
  if (code == 0 && tree.out_of_memory) code = FZ_ERROR_MEMORY;
  if (code != 0) return step_result(code);
  // Sized here: nothing inside the guard may allocate C++ memory.
  pages.assign(tree.pages.size(), MupdfPage{0, 0});
  code = guarded(document->ctx, [&](fz_context* ctx) {
    for (size_t i = 0; i < tree.pages.size(); ++i) {
      pdf_obj* page = tree.pages[i].page;
      pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
      pages[i] = MupdfPage{pdf_is_indirect(ctx, page) ? pdf_to_num(ctx, page) : 0,
                           pdf_is_indirect(ctx, contents) ? pdf_to_num(ctx, contents) : 0};
    }
  });
  return step_result(code);
}

// Whether MuPDF's pages are the core's: as many, and the same objects where the core names
// objects (a page written in place has a number of the core's own); for content streams the
// core takes for pages without a page tree, pages drawing those streams.
bool same_pages(const std::vector<MupdfPage>& mupdf, const KorPdfDocument& core) {
  const bool in_tree = !core.page_ids.empty();
  const std::vector<int>& ids = in_tree ? core.page_ids : core.fallback_content_ids;
  if (mupdf.size() != ids.size()) return false;
  for (size_t i = 0; i < mupdf.size(); ++i) {
    const int found = in_tree ? mupdf[i].num : mupdf[i].content;
    if ((ids[i] > 0 ? ids[i] : 0) != found) return false;
  }
  return true;
}

// One entry of the core's index: where object num begins, or its place in an object stream.
struct IndexEntry {
  int num;
  bool packed;
  int gen;       // the generation its header gives, or its index in the object stream
  int64_t where;  // the header's offset, or the object stream's number
};

// The core's index as MuPDF's entries take it: every object whose header stands where the
// core reads it, else its place in an object stream, in the order the core's object reader
// looks (object_reader.cpp).
std::vector<IndexEntry> core_index(KorPdfDocument& core) {
  std::vector<IndexEntry> entries;
  const std::string_view bytes(reinterpret_cast<const char*>(core.data), core.size);
  // The core reads an object its index does not list where the file holds its header.
  std::vector<int> nums;
  for (const auto& [num, offset] : core.xref_offsets) nums.push_back(num);
  for (const auto& [num, place] : core.objstm_entries) nums.push_back(num);
  for (const auto& [num, offset] : core.header_scan()) nums.push_back(num);
  std::sort(nums.begin(), nums.end());
  nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
  for (const int num : nums) {
    if (num <= 0) continue;
    if (const std::optional<uint64_t> offset = core.object_offset(num)) {
      if (const auto header = KorExtract::read_object_header(bytes, static_cast<size_t>(*offset))) {
        entries.push_back(IndexEntry{num, false, header->gen, static_cast<int64_t>(*offset)});
        continue;
      }
    }
    const auto packed = core.objstm_entries.find(num);
    if (packed != core.objstm_entries.end()) {
      entries.push_back(IndexEntry{num, true, packed->second.index, packed->second.stream_obj});
    }
  }
  return entries;
}

// MuPDF's index replaced by the core's, the trailer naming the core's catalog. MuPDF is kept
// from rebuilding the index by scanning later, which would undo it.
Step lend_core_index(KvFpdfDocument* document, KorPdfDocument& core) {
  const std::vector<IndexEntry> entries = core_index(core);
  if (entries.empty()) return Step::failed;
  const size_t count = static_cast<size_t>(entries.back().num) + 1;
  // A solid table of every number up to the highest: sparse numbers in a small file must not
  // make it large.
  if (count > kLentIndexFloor + kLentIndexFactor * entries.size()) return Step::failed;
  int root_gen = 0;
  for (const IndexEntry& e : entries) {
    if (e.num == core.root_id && !e.packed) root_gen = e.gen;
  }
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_document* doc = document->doc;
    auto* table = static_cast<pdf_xref_entry*>(
        fz_calloc(ctx, count, sizeof(pdf_xref_entry)));
    for (size_t i = 0; i < count; ++i) table[i].num = static_cast<int>(i);
    for (const IndexEntry& e : entries) {
      pdf_xref_entry& slot = table[e.num];
      slot.type = e.packed ? 'o' : 'n';
      slot.gen = static_cast<unsigned short>(e.gen);
      slot.ofs = e.where;
    }
    fz_try(ctx) { pdf_replace_xref(ctx, doc, table, static_cast<int>(count)); }
    fz_catch(ctx) {
      fz_free(ctx, table);
      fz_rethrow(ctx);
    }
    doc->repair_attempted = 1;
    pdf_obj* trailer = pdf_trailer(ctx, doc);
    if (trailer != nullptr && core.root_id > 0 && static_cast<size_t>(core.root_id) < count) {
      pdf_dict_put_drop(ctx, trailer, PDF_NAME(Root),
                        pdf_new_indirect(ctx, doc, core.root_id, root_gen));
    }
  });
  return step_result(code);
}

// One entry of a dictionary as the core reads it: its decoded key, and its value's text, or
// the reference it is (which MuPDF's parser of one value would read as a number).
struct CoreEntry {
  std::string key;
  std::string text;
  int ref_num;
  int ref_gen;
};

struct CoreDictionary {
  int num;
  std::vector<CoreEntry> entries;
};

// The objects on the way from the catalog to the pages, as the core reads them.
std::vector<CoreDictionary> page_path_dictionaries(KorPdfDocument& core) {
  std::vector<int> nums{core.root_id};
  for (size_t i = 0; i < core.page_ids.size(); ++i) {
    nums.push_back(core.page_ids[i]);
    if (i < core.page_listings.size()) nums.push_back(core.page_listings[i].parent);
  }
  std::sort(nums.begin(), nums.end());
  nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
  std::vector<CoreDictionary> dictionaries;
  for (const int num : nums) {
    if (num <= 0) continue;
    const std::string text = core.read_obj(num).dict;
    if (text.empty()) continue;
    CoreDictionary dictionary{num, {}};
    KorExtract::for_each_dict_entry(text, [&](const KorExtract::PdfDictEntry& entry) {
      if (entry.value.found()) {
        std::string key = KorExtract::decode_pdf_name(entry.raw_key(text));
        if (key.find('\0') == std::string::npos) {
          const bool ref = entry.value.kind == KorExtract::PdfValueKind::kReference;
          dictionary.entries.push_back(CoreEntry{std::move(key),
                                                 std::string(entry.value.text_in(text)),
                                                 ref ? entry.value.ref_num : 0,
                                                 ref ? entry.value.ref_gen : 0});
        }
      }
      return true;
    });
    dictionaries.push_back(std::move(dictionary));
  }
  return dictionaries;
}

// The value MuPDF parses from text alone; null when it parses none.
pdf_obj* parse_value(fz_context* ctx, pdf_document* doc, const std::string& text) {
  pdf_obj* value = nullptr;
  fz_var(value);
  fz_stream* stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
  pdf_lexbuf lexbuf;
  pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
  fz_try(ctx) { value = pdf_parse_stm_obj(ctx, doc, stream, &lexbuf); }
  fz_always(ctx) {
    pdf_lexbuf_fin(ctx, &lexbuf);
    fz_drop_stream(ctx, stream);
  }
  fz_catch(ctx) {
    if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
    value = nullptr;
  }
  return value;
}

// Whether MuPDF reads object num as a dictionary.
bool mupdf_reads_dictionary(fz_context* ctx, pdf_document* doc, int num) {
  pdf_obj* obj = nullptr;
  bool read = false;
  fz_var(obj);
  fz_var(read);
  fz_try(ctx) {
    obj = pdf_load_object(ctx, doc, num);
    read = pdf_is_dict(ctx, obj);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, obj); }
  fz_catch(ctx) {
    if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
  }
  return read;
}

// Each object on the way to the pages that MuPDF does not read as a dictionary, where the core
// does, takes the core's reading: its entries whose values MuPDF parses.
Step rebuild_unread_dictionaries(KvFpdfDocument* document, KorPdfDocument& core) {
  const std::vector<CoreDictionary> dictionaries = page_path_dictionaries(core);
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_document* doc = document->doc;
    for (const CoreDictionary& dictionary : dictionaries) {
      if (dictionary.num >= pdf_xref_len(ctx, doc) ||
          mupdf_reads_dictionary(ctx, doc, dictionary.num)) {
        continue;
      }
      pdf_obj* rebuilt = pdf_new_dict(ctx, doc, static_cast<int>(dictionary.entries.size()));
      fz_try(ctx) {
        for (const CoreEntry& entry : dictionary.entries) {
          pdf_obj* value = entry.ref_num > 0
                               ? pdf_new_indirect(ctx, doc, entry.ref_num, entry.ref_gen)
                               : parse_value(ctx, doc, entry.text);
          if (value != nullptr) pdf_dict_puts_drop(ctx, rebuilt, entry.key.c_str(), value);
        }
        pdf_update_object(ctx, doc, dictionary.num, rebuilt);
        document->modified = true;
      }
      fz_always(ctx) { pdf_drop_obj(ctx, rebuilt); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    }
  });
  return step_result(code);
}

// A page drawing content stream content_id, added under node as the last of kids.
void add_content_page(fz_context* ctx, pdf_document* doc, pdf_obj* node, pdf_obj* kids,
                      const KorExtract::PageGeometry& geometry, int content_id) {
  pdf_obj* page = new_content_page(ctx, doc, geometry, content_id);
  fz_try(ctx) {
    pdf_dict_put(ctx, page, PDF_NAME(Parent), node);
    pdf_array_push_drop(ctx, kids, pdf_add_object(ctx, doc, page));
  }
  fz_always(ctx) { pdf_drop_obj(ctx, page); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// A page tree holding the content streams the core found as pages without one, under the
// catalog (a new one when MuPDF has none).
Step add_content_pages(KvFpdfDocument* document, KorPdfDocument& core) {
  std::vector<KorExtract::PageGeometry> geometries;
  for (size_t i = 0; i < core.fallback_content_ids.size(); ++i) {
    geometries.push_back(core.get_page_geometry(static_cast<int>(i)));
  }
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_document* doc = document->doc;
    pdf_obj* trailer = pdf_trailer(ctx, doc);
    if (trailer == nullptr) fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no trailer");
    document->modified = true;
    pdf_obj* node = pdf_add_new_dict(ctx, doc, 3);
    pdf_obj* catalog = nullptr;
    fz_var(catalog);
    fz_try(ctx) {
      pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
      pdf_obj* kids = pdf_dict_put_array(ctx, node, PDF_NAME(Kids),
                                         static_cast<int>(geometries.size()));
      for (size_t i = 0; i < geometries.size(); ++i) {
        add_content_page(ctx, doc, node, kids, geometries[i], core.fallback_content_ids[i]);
      }
      pdf_dict_put_int(ctx, node, PDF_NAME(Count), static_cast<int64_t>(geometries.size()));
      catalog = pdf_keep_obj(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Root)));
      if (!pdf_is_dict(ctx, catalog)) {
        pdf_drop_obj(ctx, catalog);
        catalog = pdf_add_new_dict(ctx, doc, 2);
        pdf_dict_put(ctx, catalog, PDF_NAME(Type), PDF_NAME(Catalog));
        pdf_dict_put(ctx, trailer, PDF_NAME(Root), catalog);
      }
      pdf_dict_put(ctx, catalog, PDF_NAME(Pages), node);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, catalog);
      pdf_drop_obj(ctx, node);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  return step_result(code);
}

}  // namespace

bool read_pages_as_core(KvFpdfDocument* document) {
  bool suspect = false;
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    suspect = may_read_pages_otherwise(ctx, document->doc);
  });
  if (code == FZ_ERROR_MEMORY) {
    set_last_error(FPDF_ERR_MEMORY);
    return false;
  }
  if (!suspect && code == 0) return true;
  try {
    const std::shared_ptr<KorPdfDocument> core =
        KorPdfDocument::open_in_place(document->file_bytes.data(), document->file_bytes.size());
    std::vector<MupdfPage> pages;
    // Whether MuPDF's pages are still not the core's; memory that runs out ends it all.
    auto differ = [&]() {
      pages.clear();
      const Step walked = mupdf_pages(document, pages);
      if (walked == Step::out_of_memory) throw std::bad_alloc();
      return walked != Step::done || !same_pages(pages, *core);
    };
    auto take = [&](Step step) {
      if (step == Step::out_of_memory) throw std::bad_alloc();
    };
    if (!differ()) return true;
    take(lend_core_index(document, *core));
    if (!differ()) return true;
    take(core->page_ids.empty() ? add_content_pages(document, *core)
                                : rebuild_unread_dictionaries(document, *core));
    if (!differ()) return true;
    document->pages_unlike_core =
        pages.size() == core->count_pages()
            ? "the page-services layer reads other objects as the file's " +
                  std::to_string(pages.size()) + " pages than the document core does"
            : "the page-services layer reads " + std::to_string(pages.size()) +
                  " pages in the file, where the document core reads " +
                  std::to_string(core->count_pages());
    return true;
  } catch (const std::bad_alloc&) {
    set_last_error(FPDF_ERR_MEMORY);
    return false;
  }
}

std::string written_pages_fault(KvFpdfDocument* document,
                                const std::vector<unsigned char>& bytes) {
  std::vector<MupdfPage> pages;
  const Step walked = mupdf_pages(document, pages);
  if (walked == Step::out_of_memory) throw std::bad_alloc();
  const std::shared_ptr<KorPdfDocument> written =
      KorPdfDocument::open_in_place(bytes.data(), bytes.size());
  if (written->root_id <= 0 || written->read_obj(written->root_id).dict.empty()) {
    return "the written file's /Root does not read as a dictionary";
  }
  if (walked != Step::done || written->page_ids.size() != pages.size()) {
    return "the written file's page tree holds " + std::to_string(written->page_ids.size()) +
           " pages, where the document holds " +
           (walked == Step::done ? std::to_string(pages.size()) : std::string("pages it cannot walk"));
  }
  return {};
}

}  // namespace KvFpdf
