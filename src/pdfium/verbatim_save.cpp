#include "pdfium/verbatim_save.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/byte_classes.h"
#include "pdf/deflate.h"
#include "pdfium/object_scan.h"

namespace KvFpdf {
namespace {

enum class Kind : unsigned char { free, copied, dropped, compressed };

// Where the current version of one object stands, as the document's index and a look at the
// object's own bytes tell.
struct ObjectPlace {
  Kind kind = Kind::free;
  bool object_stream = false;
  int gen = 0;              // generation, or the index inside its object stream
  int64_t where = 0;        // offset of "N G obj", or the number of its object stream
  int64_t stream_data = 0;  // first byte of the stream data; 0 for an object without stream
  int64_t length = -1;      // the stream's /Length
  int64_t end = 0;          // just after "endobj", for an object without stream
};

// The trailer entries a new file carries over, as PDF text.
struct TrailerText {
  int root_num = 0;
  int root_gen = 0;
  int version = 0;
  fz_buffer* info = nullptr;  // null when the trailer has none
  fz_buffer* id = nullptr;
};

size_t skip_space(const unsigned char* data, size_t size, size_t pos) {
  while (pos < size && KorExtract::is_pdf_space(data[pos])) ++pos;
  return pos;
}

bool word_at(const unsigned char* data, size_t size, size_t pos, std::string_view word) {
  return pos <= size && size - pos >= word.size() &&
         std::memcmp(data + pos, word.data(), word.size()) == 0;
}

// Just after the "endobj" that closes a stream object, which ends before limit (where the next
// object of the file begins); 0 when it is not found there. /Length is trusted when
// "endstream" follows it, else the first "endstream" after the data starts. The bound keeps
// the searches of all objects within one pass over the file, and a copy from running into the
// objects after it.
size_t stream_object_end(const unsigned char* data, size_t limit, const ObjectPlace& place) {
  const auto start = static_cast<size_t>(place.stream_data);
  if (start > limit) return 0;
  size_t at = limit;
  if (place.length >= 0 && static_cast<uint64_t>(place.length) <= limit - start) {
    const size_t after = skip_space(data, limit, start + static_cast<size_t>(place.length));
    if (word_at(data, limit, after, "endstream")) at = after;
  }
  if (at == limit) {
    const std::string_view rest(reinterpret_cast<const char*>(data) + start, limit - start);
    const size_t hit = rest.find("endstream");
    if (hit == std::string_view::npos) return 0;
    at = start + hit;
  }
  const size_t keyword = skip_space(data, limit, at + 9);
  return word_at(data, limit, keyword, "endobj") ? keyword + 6 : 0;
}

// The state that decides whether the document qualifies, and its trailer entries.
bool read_trailer(KvFpdfDocument* document, int& count, TrailerText& trailer) {
  bool qualifies = false;
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_document* doc = document->doc;
    if (doc->crypt != nullptr || doc->repair_attempted || doc->num_incremental_sections > 0) {
      return;
    }
    pdf_obj* dict = pdf_trailer(ctx, doc);
    if (pdf_dict_get(ctx, dict, PDF_NAME(Encrypt)) != nullptr) return;
    pdf_obj* root = pdf_dict_get(ctx, dict, PDF_NAME(Root));
    if (!pdf_is_indirect(ctx, root)) return;
    trailer.root_num = pdf_to_num(ctx, root);
    trailer.root_gen = pdf_to_gen(ctx, root);
    trailer.version = pdf_version(ctx, doc);
    count = pdf_xref_len(ctx, doc);
    pdf_obj* entries[2] = {pdf_dict_get(ctx, dict, PDF_NAME(Info)),
                           pdf_dict_get(ctx, dict, PDF_NAME(ID))};
    fz_buffer** texts[2] = {&trailer.info, &trailer.id};
    for (int k = 0; k < 2; ++k) {
      if (entries[k] == nullptr) continue;
      *texts[k] = fz_new_buffer(ctx, 64);
      fz_output* out = fz_new_output_with_buffer(ctx, *texts[k]);
      fz_try(ctx) {
        pdf_print_obj(ctx, out, entries[k], 1, 1);
        fz_close_output(ctx, out);
      }
      fz_always(ctx) { fz_drop_output(ctx, out); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    }
    qualifies = true;
  });
  return code == 0 && qualifies;
}

// Fills places[1..] from the index, reading each object of the file up to its keyword
// "stream" or "endobj". False when an object is not where the index says.
bool locate_objects(KvFpdfDocument* document, ObjectPlace* places, int count) {
  const unsigned char* data = document->file_bytes.data();
  const size_t size = document->file_bytes.size();
  bool repaired = false;
  const int code = guarded(document->ctx, [&](fz_context* ctx) {
    pdf_document* doc = document->doc;
    fz_stream* file = nullptr;
    pdf_obj* obj = nullptr;
    fz_var(file);
    fz_var(obj);
    fz_try(ctx) {
      file = fz_open_memory(ctx, data, size);
      for (int i = 1; i < count; ++i) {
        pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, doc, i);
        ObjectPlace& place = places[i];
        if (entry->type == 'o') {
          place.kind = Kind::compressed;
          place.where = entry->ofs;
          place.gen = entry->gen;
          continue;
        }
        if (entry->type != 'n') continue;
        if (entry->stm_buf != nullptr || entry->ofs <= 0 ||
            static_cast<uint64_t>(entry->ofs) >= size) {
          fz_throw(ctx, FZ_ERROR_GENERIC, "object not in the file");
        }
        place.where = entry->ofs;
        if (const std::optional<ScannedObject> scanned =
                scan_plain_object(data, size, static_cast<size_t>(entry->ofs))) {
          if (scanned->num != i || scanned->gen != entry->gen) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "object not where the index says");
          }
          place.kind = scanned->xref_stream ? Kind::dropped : Kind::copied;
          place.object_stream = scanned->object_stream;
          place.gen = scanned->gen;
          place.stream_data = static_cast<int64_t>(scanned->stream_data);
          place.length = scanned->length;
          place.end = static_cast<int64_t>(scanned->end);
          continue;
        }
        // Any other shape is read by the library's parser, as it reads it.
        fz_seek(ctx, file, entry->ofs, SEEK_SET);
        int num = 0, gen = 0, try_repair = 0;
        int64_t stream_data = 0;
        obj = pdf_parse_ind_obj(ctx, doc, file, &num, &gen, &stream_data, &try_repair);
        if (try_repair || num != i || gen != entry->gen) {
          fz_throw(ctx, FZ_ERROR_GENERIC, "object not where the index says");
        }
        place.kind = Kind::copied;
        place.gen = gen;
        if (pdf_is_dict(ctx, obj)) {
          pdf_obj* type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
          if (pdf_name_eq(ctx, type, PDF_NAME(XRef)) ||
              pdf_dict_get(ctx, obj, PDF_NAME(Linearized)) != nullptr) {
            place.kind = Kind::dropped;
          } else if (pdf_name_eq(ctx, type, PDF_NAME(ObjStm))) {
            place.object_stream = true;
          }
        }
        if (stream_data > 0) {
          place.stream_data = stream_data;
          pdf_obj* length = pdf_dict_get(ctx, obj, PDF_NAME(Length));
          place.length = pdf_is_number(ctx, length) ? pdf_to_int64(ctx, length) : -1;
        } else {
          place.end = fz_tell(ctx, file);
        }
        pdf_drop_obj(ctx, obj);
        obj = nullptr;
      }
      // Resolving an indirect /Length may have sent the document into repair, which
      // rebuilds the index just read.
      repaired = doc->repair_attempted != 0;
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, obj);
      fz_drop_stream(ctx, file);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (code != 0 || repaired) return false;
  std::vector<int64_t> starts;  // of the objects in the file, in file order
  for (int i = 1; i < count; ++i) {
    if (places[i].kind == Kind::copied || places[i].kind == Kind::dropped) {
      starts.push_back(places[i].where);
    }
  }
  std::sort(starts.begin(), starts.end());
  for (int i = 1; i < count; ++i) {
    ObjectPlace& place = places[i];
    if (place.kind == Kind::compressed) {
      // Its object stream must be written, or the entry would point nowhere.
      if (place.where < 1 || place.where >= count || places[place.where].kind != Kind::copied ||
          !places[place.where].object_stream) {
        return false;
      }
    } else if (place.kind != Kind::free) {
      if (place.stream_data > 0) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), place.where);
        const size_t limit = next == starts.end() ? size : static_cast<size_t>(*next);
        place.end = static_cast<int64_t>(stream_object_end(data, limit, place));
      }
      if (place.end < 6 || static_cast<uint64_t>(place.end) > size ||
          !word_at(data, size, static_cast<size_t>(place.end) - 6, "endobj")) {
        return false;
      }
    }
  }
  return true;
}

std::string buffer_text(fz_context* ctx, fz_buffer* buffer) {
  if (buffer == nullptr) return {};
  unsigned char* data = nullptr;
  const size_t size = fz_buffer_storage(ctx, buffer, &data);
  return std::string(reinterpret_cast<const char*>(data), size);
}

void append(std::vector<unsigned char>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

void append_number(std::vector<unsigned char>& out, uint64_t value) {
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  out.insert(out.end(), digits, res.ptr);
}

// " /Root r g R /Info ... /ID ...", the entries every trailer of the new file carries.
std::string trailer_entries(const TrailerText& trailer, const std::string& info,
                            const std::string& id) {
  std::string text =
      " /Root " + std::to_string(trailer.root_num) + " " + std::to_string(trailer.root_gen) + " R";
  if (!info.empty()) text += " /Info " + info;
  if (!id.empty()) text += " /ID " + id;
  return text;
}

// A classic table: every object is written plainly.
void append_xref_table(std::vector<unsigned char>& out, uint64_t section,
                       const std::vector<ObjectPlace>& places, const std::vector<uint64_t>& offsets,
                       const std::string& entries) {
  const size_t count = places.size();
  append(out, "xref\n0 ");
  append_number(out, count);
  append(out, "\n0000000000 65535 f \n");
  char line[32];
  for (size_t i = 1; i < count; ++i) {
    if (places[i].kind == Kind::copied) {
      std::snprintf(line, sizeof line, "%010llu %05d n \n",
                    static_cast<unsigned long long>(offsets[i]), places[i].gen);
      append(out, line);
    } else {
      append(out, "0000000000 00000 f \n");
    }
  }
  append(out, "trailer\n<< /Size ");
  append_number(out, count);
  append(out, entries);
  append(out, " >>\nstartxref\n");
  append_number(out, section);
  append(out, "\n%%EOF\n");
}

// A cross-reference stream, which keeps the compressed objects in their object streams. It
// takes the first number that no object uses, so that saving the saved file again gives the
// same bytes. False when zlib fails.
bool append_xref_stream(std::vector<unsigned char>& out, uint64_t section,
                        const std::vector<ObjectPlace>& places, const std::vector<uint64_t>& offsets,
                        const std::string& entries) {
  size_t self = 1;
  while (self < places.size() &&
         (places[self].kind == Kind::copied || places[self].kind == Kind::compressed)) {
    ++self;
  }
  const size_t count = std::max(places.size(), self + 1);
  uint64_t widest = section;
  for (size_t i = 1; i < places.size(); ++i) {
    if (places[i].kind == Kind::compressed) {
      widest = std::max(widest, static_cast<uint64_t>(places[i].where));
    }
  }
  int width = 1;
  while (width < 8 && (widest >> (8 * width)) != 0) ++width;
  const size_t row = 1 + static_cast<size_t>(width) + 2;
  std::vector<unsigned char> rows(count * row, 0);
  auto put = [&](size_t i, int type, uint64_t field2, unsigned field3) {
    unsigned char* r = rows.data() + i * row;
    r[0] = static_cast<unsigned char>(type);
    for (int b = 0; b < width; ++b) {
      r[1 + b] = static_cast<unsigned char>(field2 >> (8 * (width - 1 - b)));
    }
    r[row - 2] = static_cast<unsigned char>(field3 >> 8);
    r[row - 1] = static_cast<unsigned char>(field3);
  };
  put(0, 0, 0, 65535);
  for (size_t i = 1; i < places.size(); ++i) {
    const ObjectPlace& p = places[i];
    if (p.kind == Kind::copied) put(i, 1, offsets[i], static_cast<unsigned>(p.gen));
    if (p.kind == Kind::compressed) {
      put(i, 2, static_cast<uint64_t>(p.where), static_cast<unsigned>(p.gen));
    }
  }
  put(self, 1, section, 0);
  std::vector<unsigned char> packed;
  try {
    packed = KorExtract::deflate_bytes(rows, KorExtract::kDeflateFastestLevel);
  } catch (const KorExtract::DeflateError&) {
    return false;
  }
  append_number(out, self);
  append(out, " 0 obj\n<< /Type /XRef /Size ");
  append_number(out, count);
  append(out, " /W [1 ");
  append_number(out, static_cast<uint64_t>(width));
  append(out, " 2]");
  append(out, entries);
  append(out, " /Filter /FlateDecode /Length ");
  append_number(out, packed.size());
  append(out, " >>\nstream\n");
  out.insert(out.end(), packed.begin(), packed.end());
  append(out, "\nendstream\nendobj\nstartxref\n");
  append_number(out, section);
  append(out, "\n%%EOF\n");
  return true;
}

}  // namespace

bool write_verbatim(KvFpdfDocument* document, const std::function<unsigned char*(size_t)>& reserve) {
  if (document->modified || document->file_bytes.empty()) return false;
  int count = 0;
  TrailerText trailer;
  const bool qualifies = read_trailer(document, count, trailer);
  const std::string info = buffer_text(document->ctx, trailer.info);
  const std::string id = buffer_text(document->ctx, trailer.id);
  fz_drop_buffer(document->ctx, trailer.info);
  fz_drop_buffer(document->ctx, trailer.id);
  if (!qualifies || count < 2 || trailer.root_num < 1 || trailer.root_num >= count) return false;

  std::vector<ObjectPlace> places(static_cast<size_t>(count));
  if (!locate_objects(document, places.data(), count)) return false;
  if (places[static_cast<size_t>(trailer.root_num)].kind != Kind::copied &&
      places[static_cast<size_t>(trailer.root_num)].kind != Kind::compressed) {
    return false;
  }
  const bool compressed = std::any_of(places.begin(), places.end(), [](const ObjectPlace& p) {
    return p.kind == Kind::compressed;
  });

  // Laid out first, so that the file is written once, into memory of its own length.
  std::vector<unsigned char> header;
  // Object streams came with version 1.5.
  const int version = compressed ? std::max(trailer.version, 15) : trailer.version;
  append(header, "%PDF-");
  append_number(header, static_cast<uint64_t>(version / 10));
  append(header, ".");
  append_number(header, static_cast<uint64_t>(version % 10));
  append(header, "\n%\xC2\xB5\xC2\xB6\n");
  std::vector<uint64_t> offsets(static_cast<size_t>(count), 0);
  uint64_t at = header.size();
  for (size_t i = 1; i < places.size(); ++i) {
    if (places[i].kind != Kind::copied) continue;
    offsets[i] = at;
    at += static_cast<uint64_t>(places[i].end - places[i].where) + 1;  // and a line end
  }
  std::vector<unsigned char> section;
  const std::string entries = trailer_entries(trailer, info, id);
  if (!compressed) {
    append_xref_table(section, at, places, offsets, entries);
  } else if (!append_xref_stream(section, at, places, offsets, entries)) {
    return false;
  }

  unsigned char* out = reserve(static_cast<size_t>(at) + section.size());
  if (out == nullptr) return false;
  const unsigned char* data = document->file_bytes.data();
  std::memcpy(out, header.data(), header.size());
  for (size_t i = 1; i < places.size(); ++i) {
    if (places[i].kind != Kind::copied) continue;
    const auto length = static_cast<size_t>(places[i].end - places[i].where);
    std::memcpy(out + offsets[i], data + places[i].where, length);
    out[offsets[i] + length] = '\n';
  }
  std::memcpy(out + at, section.data(), section.size());
  return true;
}

bool write_verbatim(KvFpdfDocument* document, std::vector<unsigned char>& bytes) {
  bytes.clear();
  const bool written = write_verbatim(document, [&bytes](size_t size) {
    bytes.resize(size);
    return bytes.data();
  });
  if (!written) bytes.clear();
  return written;
}

}  // namespace KvFpdf
