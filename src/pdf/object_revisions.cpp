/*
 * Collects the places where an object number is defined across the file's cross-reference
 * sections, and reads the object from any one of them. definitions draws candidates from each
 * section's listings and from the document's own offset lookup. When the sections are damaged or a
 * listing misses its header, it also draws on a scan of all object headers, which is built once.
 * read turns one candidate into an object, and each object stream is decoded once into packed_,
 * keyed by its offset.
 */
#include "pdf/object_revisions.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/object_headers.h"
#include "pdf/object_stream_pairs.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

ObjectRevisions::ObjectRevisions(KorPdfDocument& doc) : doc_(doc), sections_(doc) {}

bool ObjectRevisions::header_at(uint64_t offset, int num) const {
  return object_header_at(doc_.data, doc_.size, offset, num);
}

// Pairs sort by number, then offset: (5,900),(7,40),(5,120) become (5,120),(5,900),(7,40), so
// headers(5) gives {120, 900}.
std::vector<uint64_t> ObjectRevisions::headers(int num) {
  if (!headers_scanned_) {
    headers_scanned_ = true;
    headers_ = list_object_headers(doc_.data, doc_.size);
    std::sort(headers_.begin(), headers_.end());
  }
  std::vector<uint64_t> out;
  auto it = std::lower_bound(headers_.begin(), headers_.end(), std::make_pair(num, uint64_t{0}));
  for (; it != headers_.end() && it->first == num; ++it) out.push_back(it->second);
  return out;
}

// A stream that is itself packed gives kPackedStream, which add_packed skips; an offset holding
// the stream's header gives that offset; anything else, no entry included, gives nullopt.
std::optional<uint64_t> ObjectRevisions::stream_place(size_t section, int stream) {
  const XrefSectionEntry* e = sections_.entry_in_revision(section, stream);
  if (e != nullptr && e->type == XrefSectionEntry::Type::packed) return kPackedStream;
  if (e != nullptr && header_at(e->offset, stream)) return e->offset;
  return std::nullopt;
}

void ObjectRevisions::add_packed(size_t section, int stream, int index,
                                 std::vector<Definition>& out) {
  const std::optional<uint64_t> place = stream_place(section, stream);
  if (!place) {
    for (const uint64_t at : headers(stream)) out.push_back({section, at, stream, index});
  } else if (*place != kPackedStream) {
    out.push_back({section, *place, stream, index});
  }
}

std::vector<ObjectRevisions::Definition> ObjectRevisions::definitions(int num) {
  std::vector<Definition> out;
  std::set<std::pair<int, int>> stood_in;  // (stream, index)
  bool missed = sections_.damaged();
  for (const FileSections::Listing& listed : sections_.entries_of(num)) {
    const XrefSectionEntry& e = *listed.entry;
    if (e.type == XrefSectionEntry::Type::in_use) {
      if (header_at(e.offset, num)) {
        out.push_back({listed.section, e.offset});
      } else if (listed.section < sections_.chain_end()) {
        missed = true;  // readers mend it: the headers stand in
      }
    } else if (e.stream > 0) {
      // Where the headers stand in for the stream, they do so alike for every section.
      if (!stream_place(listed.section, e.stream) && !stood_in.insert({e.stream, e.index}).second) {
        continue;
      }
      add_packed(listed.section, e.stream, e.index, out);
    }
  }
  if (const std::optional<uint64_t> at = doc_.object_offset(num)) {
    out.push_back({sections_.newest(), *at});
  }
  if (missed) {
    for (const uint64_t at : headers(num)) out.push_back({kNoSection, at});
  }
  // One per place, with the oldest section that lists it.
  const auto age = [&](size_t s) {
    // kNoSection counts as newer than every section, so a place some section lists keeps that
    // section.
    return s == kNoSection ? UINT64_MAX : sections_.sections()[s].start;
  };
  std::sort(out.begin(), out.end(), [&](const Definition& a, const Definition& b) {
    // Equivalent definitions are ordered by section start, so the first of each equal run, the one
    // unique keeps, has the lowest start.
    if (a < b || b < a) return a < b;
    return age(a.section) < age(b.section);
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<ObjectRevisions::Definition> ObjectRevisions::definitions_in(size_t section, int num) {
  std::vector<Definition> out;
  const XrefSectionEntry* e = sections_.entry_in_revision(section, num);
  if (e != nullptr && e->type == XrefSectionEntry::Type::packed) {
    if (e->stream > 0) add_packed(section, e->stream, e->index, out);
    return out;
  }
  if (e != nullptr && header_at(e->offset, num)) return {{section, e->offset}};
  // With no entry, or an offset that misses the header, every header of num in the file stands in,
  // credited to this section.
  for (const uint64_t at : headers(num)) out.push_back({section, at});
  return out;
}

KorPdfObject ObjectRevisions::read(int num, const Definition& def, bool with_data) {
  KorPdfObject none;
  if (!def.packed()) {
    if (def.offset >= doc_.size) return none;
    const size_t at = static_cast<size_t>(def.offset);
    if (!with_data) {
      if (std::optional<KorPdfObject> dict = doc_.read_stream_dict_from_offset(num, at)) {
        // A dictionary read at another object's header counts as nothing; an object without a
        // stream falls through to the full read.
        return dict->num == num ? *dict : none;
      }
    }
    if (def.section == kNoSection) {
      KorPdfObject obj = doc_.read_obj_from_offset(num, at);
      return obj.num == num ? obj : none;
    }
    // An indirect /Length is the one the revision's own reader finds.
    const size_t section = def.section;
    // The nested /Length read cannot follow a further indirect /Length, since declared_length
    // refuses one while a resolution runs on this thread.
    KorPdfObject obj = doc_.read_obj_from_offset(num, at, [&](int length_num) {
      for (const Definition& length : definitions_in(section, length_num)) {
        KorPdfObject value = read(length_num, length);
        if (!value.empty()) return value;
      }
      return KorPdfObject{};
    });
    return obj.num == num ? obj : none;
  }
  const PackedStream* packed = packed_stream(def.stream, def.offset, def.section);
  if (packed == nullptr) return none;
  const std::vector<std::pair<int, int>>& pairs = packed->pairs;
  size_t at = static_cast<size_t>(def.index);
  // The listed index is used only when its pair names num: with index 3 naming 12 while num 10
  // sits at position 1, at becomes 1.
  if (at >= pairs.size() || pairs[at].first != num) {
    at = static_cast<size_t>(
        std::find_if(pairs.begin(), pairs.end(), [num](const auto& p) { return p.first == num; }) -
        pairs.begin());
  }
  KorPdfObject obj;
  obj.num = num;
  obj.body = object_stream_text(packed->decoded, packed->first, pairs, at);
  obj.dict = extract_first_dict(obj.body);
  return obj.empty() ? none : obj;
}

const ObjectRevisions::PackedStream* ObjectRevisions::packed_stream(int stream, uint64_t offset,
                                                                    size_t section) {
  auto it = packed_.find(offset);
  if (it == packed_.end()) {
    PackedStream packed;
    const KorPdfObject obj = read(stream, {section, offset});
    if (obj.has_stream) {
      packed.decoded = decode_stream(obj.stream, obj.dict, &doc_);
      packed.first = find_int_after_key(obj.dict, "/First", -1);
      packed.pairs =
          object_stream_pairs(packed.decoded, find_int_after_key(obj.dict, "/N", -1), packed.first);
    }
    // Failures are cached too, with empty pairs, so a stream that fails to decode is read only
    // once. The key is the offset alone, so the first section to ask decides how the stream is
    // read.
    it = packed_.emplace(offset, std::move(packed)).first;
  }
  return it->second.pairs.empty() ? nullptr : &it->second;
}

}  // namespace KorExtract
