#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"
#include "pdf/limits.h"
#include "pdf/document.h"
#include "pdf/number_readers.h"
#include "pdf/object_headers.h"
#include "pdf/object_memo.h"
#include "pdf/pdf_values.h"
#include "pdf/short_lock.h"

namespace KorExtract {
namespace {

// Set while an indirect /Length is being resolved on this thread: a further indirect /Length
// met meanwhile counts as unreadable, so chains and cycles of /Length references end at once.
thread_local bool t_resolving_length = false;

struct LengthResolution {
  LengthResolution() { t_resolving_length = true; }
  ~LengthResolution() { t_resolving_length = false; }
};

size_t find_in(std::string_view bytes, std::string_view needle, size_t from) {
  if (from > bytes.size()) return std::string_view::npos;
  return bytes.find(needle, from);
}

// Whether a keyword at p begins a token, as the value reader splits the text: the bytes of a
// name ("/Downstream", "/BitstreamVeraSans") or the inside of a longer word are no keyword.
// Only its start is checked: a keyword run on into what follows ("endobj43 0 obj", data right
// after "stream") still ends the object, as files write them.
bool starts_token(std::string_view bytes, size_t from, size_t p) {
  if (p <= from) return true;
  const auto before = static_cast<unsigned char>(bytes[p - 1]);
  return is_value_space(before) || (is_pdf_delimiter(before) && before != '/');
}

// The first keyword at or after from (and before the end of bytes) that begins a token.
size_t find_keyword(std::string_view bytes, std::string_view keyword, size_t from) {
  size_t pos = find_in(bytes, keyword, from);
  while (pos != std::string_view::npos && !starts_token(bytes, from, pos)) {
    pos = find_in(bytes, keyword, pos + 1);
  }
  return pos;
}

// The first "N G obj" header preceded by white space at or after from, else the end of bytes.
// An object's text never runs past the next object's header: letting every object of a file
// with many headers and one distant "endobj" (or "endstream") run up to it would cost memory
// quadratic in the file's size.
size_t next_header_start(std::string_view bytes, size_t from) {
  size_t pos = from;
  while ((pos = find_in(bytes, "obj", pos)) != std::string_view::npos) {
    const size_t start = object_header_before(bytes, from, pos);
    if (start != std::string_view::npos) return start;
    pos += 3;
  }
  return bytes.size();
}

// Whether the header at start begins a line (only blanks between it and the line end).
bool begins_line(std::string_view bytes, size_t from, size_t start) {
  size_t p = start;
  while (p > from && (bytes[p - 1] == ' ' || bytes[p - 1] == '\t')) --p;
  return p > from && (bytes[p - 1] == '\n' || bytes[p - 1] == '\r');
}

// What comes first after an object's body start: its "stream" keyword, or the end of its
// text ("endobj" or the next object's header). Scanning stops there, so a stream object's
// data is not searched for an end that only a damaged object needs.
//
// Keywords inside literal strings and comments are text, not structure ("/Lang (see 1 0 obj)"
// must not end a catalog). A string or comment that runs on hides them only for a bounded
// span, and inside a string a header that begins a line still ends the object, so that an
// unclosed string cannot carry one object over the objects after it.
struct FirstMark {
  enum Kind { kStream, kEnd, kNone } kind = kNone;
  size_t pos = std::string_view::npos;  // the keyword's or the header's first byte
};

// The mark whose keyword is at p, if any.
FirstMark mark_at(std::string_view bytes, size_t from, size_t p) {
  const char c = bytes[p];
  if (c == 's') {
    if (bytes.compare(p, 6, "stream") == 0 && starts_token(bytes, from, p)) {
      return {FirstMark::kStream, p};
    }
  } else if (c == 'o' && bytes[p + 1] == 'b' && bytes[p + 2] == 'j') {
    if (p >= from + 3 && bytes.compare(p - 3, 3, "end") == 0) {
      if (starts_token(bytes, from, p - 3)) return {FirstMark::kEnd, p - 3};
      return {};
    }
    const size_t header = object_header_before(bytes, from, p);
    if (header != std::string_view::npos) return {FirstMark::kEnd, header};
  }
  return {};
}

FirstMark first_mark(std::string_view bytes, size_t from) {
  const size_t size = bytes.size();
  int64_t string_depth = 0;
  bool in_comment = false;
  FirstMark hidden;  // the first mark met inside the current string or comment
  for (size_t p = from; p + 3 <= size; ++p) {
    if (hidden.kind != FirstMark::kNone && p - hidden.pos > limits::kMaxHiddenObjectEnd)
      return hidden;
    const char c = bytes[p];
    if (in_comment) {
      if (c == '\n' || c == '\r') {
        in_comment = false;
        hidden = {};
      } else if (hidden.kind == FirstMark::kNone) {
        hidden = mark_at(bytes, from, p);
      }
    } else if (string_depth > 0) {
      if (c == '\\') {
        ++p;
      } else if (c == '(') {
        ++string_depth;
      } else if (c == ')') {
        if (--string_depth == 0) hidden = {};
      } else {
        const FirstMark mark = mark_at(bytes, from, p);
        if (mark.kind == FirstMark::kEnd && mark.pos != p - 3 && begins_line(bytes, from, mark.pos))
          return mark;
        if (hidden.kind == FirstMark::kNone) hidden = mark;
      }
    } else if (c == '(') {
      string_depth = 1;
    } else if (c == '%') {
      in_comment = true;
    } else {
      const FirstMark mark = mark_at(bytes, from, p);
      if (mark.kind != FirstMark::kNone) return mark;
    }
  }
  return hidden;
}

// Whether "endstream" is the first thing after white space at pos.
bool endstream_at(std::string_view bytes, size_t pos) {
  pos = skip_text_space(bytes, pos);
  return bytes.compare(pos, 9, "endstream") == 0;
}

// Where the object at offset begins: its header and the first mark after "obj".
struct ObjectStart {
  bool has_header = false;
  int num = 0;
  int gen = 0;
  size_t body_start = 0;
  FirstMark mark;
};

// False when no object numbered id (or any, for id 0) begins at offset.
bool find_object_start(std::string_view bytes, int id, size_t offset, ObjectStart& out) {
  const size_t size = bytes.size();
  if (offset >= size || size - offset < 3) return false;
  size_t obj_kw = std::string_view::npos;
  if (const std::optional<ObjectHeader> header = read_object_header(bytes, offset)) {
    // A header of another object is no object: many entries naming one offset would otherwise
    // each be read and cached as a full copy of the same text.
    if (id > 0 && header->num != id) return false;
    out.has_header = true;
    out.num = header->num;
    out.gen = header->gen;
    obj_kw = header->obj_begin;
  } else {
    // No header that reads: the object's text begins after the first "obj" there is.
    const size_t window_end = size - offset > kHeaderWindow + 3 ? offset + kHeaderWindow + 3 : size;
    obj_kw = bytes.substr(0, window_end).find("obj", offset);
    if (obj_kw == std::string_view::npos) return false;
  }
  // A comment between "obj" and the value is white space, as everywhere between tokens.
  PdfLexer lex(bytes, obj_kw + 3);
  lex.skip_space();
  out.body_start = lex.pos();
  out.mark = first_mark(bytes, out.body_start);
  return true;
}

// The declared stream length, or -1 when it is missing, unreadable or negative. An indirect
// length is read through read_length_object when it is given, else through the document.
long long declared_length(KorPdfDocument& doc, int id, const std::string& dict,
                          const std::function<KorPdfObject(int)>& read_length_object) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, "/Length");
  if (!entry || !entry->value.found()) return -1;
  const PdfValue& value = entry->value;
  const char* text = dict.c_str() + value.begin;
  // Outlives the parse below: text points into its body.
  std::shared_ptr<const KorPdfObject> length_obj;
  if (value.kind == PdfValueKind::kReference && value.ref_num > 0 && value.ref_num != id) {
    if (t_resolving_length) return -1;
    {
      LengthResolution guard;
      length_obj = read_length_object
                       ? std::make_shared<const KorPdfObject>(read_length_object(value.ref_num))
                       : doc.read_shared_obj(value.ref_num);
    }
    text = length_obj->body.c_str();
  }
  char* end = nullptr;
  const long v = kv_strtol(text, &end, 10);
  if (end == text) return -1;
  return v < 0 ? -1 : v;
}

}  // namespace

std::shared_ptr<const KorPdfObject> KorPdfDocument::read_shared_obj(int id) {
  if (id < 0) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const auto it = inline_objects.find(id);
    return it != inline_objects.end() ? it->second : std::make_shared<const KorPdfObject>();
  }
  const ObjectMemo* memo = ObjectMemo::current(*this);
  if (memo) {
    if (auto kept = memo->find(id)) return kept;
  }
  std::shared_ptr<const KorPdfObject> shared;
  {
    std::lock_guard<ShortLock> lock(object_cache_mutex);
    shared = object_cache.find(id);
  }
  if (!shared) {
    KorPdfObject obj;
    const std::optional<uint64_t> offset = object_offset(id);
    if (offset && *offset <= SIZE_MAX) {
      obj = read_obj_from_offset(id, static_cast<size_t>(*offset));
    }
    if (obj.empty()) {
      obj = read_obj_from_objstm(id);
      if (obj.empty()) return std::make_shared<const KorPdfObject>(std::move(obj));
    }
    shared = std::make_shared<const KorPdfObject>(std::move(obj));
    std::lock_guard<ShortLock> lock(object_cache_mutex);
    object_cache.insert(id, shared);
  }
  return memo ? memo->keep(id, std::move(shared)) : shared;
}

KorPdfObject KorPdfDocument::read_obj(int id) { return *read_shared_obj(id); }

std::string KorPdfDocument::read_obj_dict(int id) {
  if (const ObjectMemo* memo = ObjectMemo::current(*this)) {
    if (auto kept = memo->find(id)) return kept->dict;
  }
  {
    std::lock_guard<ShortLock> lock(object_cache_mutex);
    if (auto kept = object_cache.find(id)) return kept->dict;
  }
  const std::optional<uint64_t> offset = object_offset(id);
  if (offset && *offset < size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ObjectStart start;
    // A stream object whose dictionary closes before "stream" has that dictionary whatever its
    // data holds, and is never empty: its data need not be read.
    if (find_object_start(bytes, id, static_cast<size_t>(*offset), start) &&
        start.mark.kind == FirstMark::kStream) {
      std::string dict = extract_first_dict(
          std::string(bytes.substr(start.body_start, start.mark.pos - start.body_start)));
      if (!dict.empty()) return dict;
    }
  }
  return read_shared_obj(id)->dict;
}

KorPdfObject KorPdfDocument::read_obj_without_data(int id) {
  const auto without_data = [](const KorPdfObject& kept) {
    KorPdfObject obj;
    obj.num = kept.num;
    obj.gen = kept.gen;
    obj.dict = kept.dict;
    obj.has_stream = kept.has_stream;
    if (!kept.has_stream) obj.body = kept.body;
    return obj;
  };
  if (const ObjectMemo* memo = ObjectMemo::current(*this)) {
    if (auto kept = memo->find(id)) return without_data(*kept);
  }
  {
    std::lock_guard<ShortLock> lock(object_cache_mutex);
    if (auto kept = object_cache.find(id)) return without_data(*kept);
  }
  const std::optional<uint64_t> offset = object_offset(id);
  if (offset && *offset < size) {
    if (std::optional<KorPdfObject> obj = read_stream_dict_from_offset(id, *offset)) return *obj;
  }
  return without_data(*read_shared_obj(id));
}

std::optional<KorPdfObject> KorPdfDocument::read_stream_dict_from_offset(int id, size_t offset) {
  if (data == nullptr || offset >= size) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ObjectStart start;
  if (!find_object_start(bytes, id, offset, start) || start.mark.kind != FirstMark::kStream) {
    return std::nullopt;
  }
  KorPdfObject obj;
  obj.num = start.has_header ? start.num : id;
  obj.gen = start.gen;
  obj.dict = extract_first_dict(
      std::string(bytes.substr(start.body_start, start.mark.pos - start.body_start)));
  obj.has_stream = true;
  if (obj.dict.empty()) return std::nullopt;
  return obj;
}

std::optional<uint64_t> KorPdfDocument::object_offset(int id) {
  if (const uint64_t* off = xref_offsets.lookup(id)) {
    if (object_header_at(data, size, *off, id)) return *off;
  } else {
    const auto lock = lock_briefly(objstm_mutex);
    if (objstm_entries.count(id)) return std::nullopt;
  }
  // Offsets that miss their object are common in damaged tables, and so are objects a damaged
  // table does not list at all: find them where their header is.
  if (const uint64_t* found = header_scan().lookup(id)) return *found;
  return std::nullopt;
}

const ObjectOffsets& KorPdfDocument::header_scan() {
  std::call_once(header_scan_once,
                 [this] {
                   header_scan_offsets = scan_object_headers(data, size);
                   header_scan_offsets.seal();
                 });
  return header_scan_offsets;
}

KorPdfObject KorPdfDocument::read_obj_from_offset(int id, size_t offset) {
  static const std::function<KorPdfObject(int)> kThroughTheIndex;
  return read_obj_from_offset(id, offset, kThroughTheIndex);
}

KorPdfObject KorPdfDocument::read_obj_from_offset(
    int id, size_t offset, const std::function<KorPdfObject(int)>& read_length_object) {
  KorPdfObject obj;
  obj.num = id;
  if (data == nullptr) return obj;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ObjectStart start_of;
  if (!find_object_start(bytes, id, offset, start_of)) return obj;
  if (start_of.has_header) {
    obj.num = start_of.num;
    obj.gen = start_of.gen;
  }
  const char* text = bytes.data();
  const size_t body_start = start_of.body_start;
  const FirstMark& mark = start_of.mark;
  // E: the first "endobj", or the next object's header when that comes first. Without a
  // stream the first mark is E; a stream object needs E only when its data or its body cannot
  // be delimited otherwise, so it is found then.
  size_t endobj = std::string_view::npos;
  size_t e = mark.kind == FirstMark::kEnd ? mark.pos : size;
  bool e_known = mark.kind != FirstMark::kStream;
  // Neither search passes the next header: a file of many objects without "endobj" would
  // otherwise scan to its end once per object.
  auto find_e = [&] {
    if (e_known) return;
    e_known = true;
    const size_t header = next_header_start(bytes, body_start);
    endobj = find_keyword(bytes.substr(0, header), "endobj", body_start);
    e = endobj == std::string_view::npos ? header : endobj;
  };
  size_t body_end = e;

  // Only a "stream" keyword that begins before E belongs to this object.
  if (mark.kind == FirstMark::kStream) {
    const size_t stream_kw = mark.pos;
    obj.dict = extract_first_dict(std::string(bytes.substr(body_start, stream_kw - body_start)));
    const size_t start = past_end_of_line(data, size, stream_kw + 6);

    size_t remaining = size - start;  // start <= size always
    long long length = declared_length(*this, id, obj.dict, read_length_object);
    size_t data_end;
    if (length > 0 && static_cast<unsigned long long>(length) <= remaining) {
      data_end = start + static_cast<size_t>(length);
      if (!endstream_at(bytes, data_end)) {
        // A declared length shorter than the data would cut it: the data runs on to the next
        // "endstream" before the next header. One longer than the data would take in what
        // follows it, other objects included: the data ends at its own "endstream", the first
        // one before the next header.
        const size_t object_end = next_header_start(bytes, start);
        size_t es = std::string_view::npos;
        if (data_end <= object_end)
          es = find_in(bytes.substr(0, next_header_start(bytes, data_end)), "endstream", data_end);
        if (es == std::string_view::npos)
          es = find_in(bytes.substr(0, object_end), "endstream", start);
        if (es != std::string_view::npos) data_end = es;
      }
    } else {
      // /Length 0, and also a length that is missing, unreadable, negative or past the end:
      // the data ends at an "endstream" before the next header, else where the object ends.
      // Searching further would let a file of many such objects cost time and memory
      // quadratic in its size.
      const size_t es =
          find_in(bytes.substr(0, next_header_start(bytes, start)), "endstream", start);
      if (es != std::string_view::npos) {
        data_end = es;
      } else {
        find_e();
        data_end = length == 0 || e < start ? start : e;
      }
    }

    bool taken = start < data_end;
    if (taken) {
      obj.has_stream = true;
      obj.stream.assign(data + start, data + data_end);
      obj.stream_offset = start;
    }
    if (taken && data_end < size) {
      const size_t header = next_header_start(bytes, data_end);
      const size_t after = find_in(bytes.substr(0, header), "endobj", data_end);
      body_end = after != std::string_view::npos ? after : header;
    } else {
      find_e();
      body_end = taken && endobj == std::string_view::npos ? next_header_start(bytes, data_end) : e;
    }
  }

  // The body of a stream object holds its data too.
  if (body_end > body_start) {
    obj.body.assign(text + body_start, body_end - body_start);
    obj.body_offset = body_start;
  }
  if (obj.dict.empty()) obj.dict = extract_first_dict(obj.body);
  return obj;
}

}  // namespace KorExtract
