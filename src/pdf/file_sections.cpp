#include "pdf/file_sections.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>

#include "pdf/byte_classes.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/object_headers.h"
#include "pdf/startxref.h"

namespace KorExtract {

namespace {

// Whether only blanks stand between pos and the start of its line.
bool begins_line(std::string_view bytes, size_t pos) {
  while (pos > 0 && (bytes[pos - 1] == ' ' || bytes[pos - 1] == '\t')) --pos;
  return pos == 0 || bytes[pos - 1] == '\n' || bytes[pos - 1] == '\r';
}

}  // namespace

FileSections::FileSections(KorPdfDocument& doc) : doc_(doc) {
  damaged_ = doc.xref_damaged;
  if (doc.data == nullptr || doc.size == 0) return;
  // Positions are kept in 32 bits in the index; no file that fits in memory comes near.
  XrefSectionReader reader(doc, std::min<size_t>(limits::max_xref_entries(doc.size), UINT32_MAX));
  std::set<uint64_t> visited;
  const StartxrefTail tail = find_startxref(doc.data, doc.size);
  if (!tail.offset || !walk(reader, *tail.offset, visited, true)) damaged_ = true;
  chain_end_ = sections_.size();
  for (size_t s = 0; s < chain_end_; ++s) {
    if (sections_[s].damaged) damaged_ = true;
  }
  for (const uint64_t start : off_chain_candidates()) {
    // Walked as the file states offsets; a section before the offset base cannot be named.
    if (start < doc.offset_base) continue;
    const uint64_t stated = start - doc.offset_base;
    if (!visited.count(stated)) walk(reader, stated, visited, false);
  }

  for (size_t s = 0; s < sections_.size(); ++s) {
    const std::vector<XrefSectionEntry>& entries = sections_[s].entries;
    for (size_t e = 0; e < entries.size(); ++e) {
      if (entries[e].type == XrefSectionEntry::Type::free) continue;
      rows_.push_back({entries[e].num, static_cast<uint32_t>(s), static_cast<uint32_t>(e)});
    }
  }
  std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
    return std::tie(a.num, a.section, a.entry) < std::tie(b.num, b.section, b.entry);
  });
}

bool FileSections::walk(XrefSectionReader& reader, uint64_t start, std::set<uint64_t>& visited,
                        bool on_chain) {
  std::vector<size_t> open;  // the sections being walked; npos for one not kept
  return walk_xref_chain(
      reader, start, visited,
      [&](XrefSection& s) {
        const bool keep = s.kind != XrefSectionKind::none && !starts_.count(s.start) &&
                          (on_chain || plausible(s)) && sections_.size() < UINT32_MAX;
        if (!keep) {
          open.push_back(npos);
          return;
        }
        starts_.insert(s.start);
        open.push_back(sections_.size());
        sections_.push_back(std::move(s));
        view_end_.push_back(0);
      },
      [&] {
        const size_t s = open.back();
        open.pop_back();
        if (s != npos) view_end_[s] = sections_.size();
      });
}

// A section off the chain may be text that only looks like one (a file quoted inside a stream):
// it counts when one of its entries finds its object's header where it says.
bool FileSections::plausible(const XrefSection& s) const {
  for (const XrefSectionEntry& e : s.entries) {
    if (e.type == XrefSectionEntry::Type::in_use &&
        object_header_at(doc_.data, doc_.size, e.offset, e.num)) {
      return true;
    }
  }
  return false;
}

std::vector<uint64_t> FileSections::off_chain_candidates() {
  const std::string_view bytes(reinterpret_cast<const char*>(doc_.data), doc_.size);
  // The bytes of the sections read so far: a keyword inside one belongs to it.
  std::vector<std::pair<uint64_t, uint64_t>> known;
  for (const XrefSection& s : sections_) known.emplace_back(s.start, s.end);
  std::sort(known.begin(), known.end());
  const auto inside_known = [&](size_t pos) {
    auto it =
        std::upper_bound(known.begin(), known.end(), std::make_pair(uint64_t{pos}, UINT64_MAX));
    return it != known.begin() && pos < std::prev(it)->second;
  };

  std::vector<uint64_t> out;
  for (size_t pos = bytes.find("xref"); pos != std::string_view::npos;
       pos = bytes.find("xref", pos + 1)) {
    if (!begins_line(bytes, pos) || starts_.count(pos) || inside_known(pos)) continue;
    if (pos + 4 < bytes.size() && !is_text_space(static_cast<unsigned char>(bytes[pos + 4]))) {
      continue;
    }
    out.push_back(pos);
  }
  std::vector<std::pair<int, uint64_t>> headers;  // in file order
  bool headers_listed = false;
  for (size_t pos = bytes.find("/XRef"); pos != std::string_view::npos;
       pos = bytes.find("/XRef", pos + 1)) {
    if (pos + 5 < bytes.size() && !is_token_delimiter(static_cast<unsigned char>(bytes[pos + 5]))) {
      continue;  // a longer name: /XRefStm
    }
    if (inside_known(pos)) continue;
    if (!headers_listed) {
      headers = list_object_headers(doc_.data, doc_.size);
      headers_listed = true;
    }
    // The object whose header comes last before the name.
    auto it = std::upper_bound(
        headers.begin(), headers.end(), uint64_t{pos},
        [](uint64_t p, const std::pair<int, uint64_t>& h) { return p < h.second; });
    if (it == headers.begin()) continue;
    const uint64_t header = std::prev(it)->second;
    if (starts_.count(skip_text_space(bytes, static_cast<size_t>(header)))) continue;
    out.push_back(header);
  }
  // The last in the file first: a later section's /Prev leads to the earlier ones, which then
  // follow it in its chain.
  std::sort(out.rbegin(), out.rend());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(
      std::remove_if(out.begin(), out.end(), [&](uint64_t at) { return in_indexed_stream(at); }),
      out.end());
  return out;
}

// A file quoted in a stream (an embedded PDF stored as it is) holds sections of its own, whose
// entries may even find this file's objects: they are no part of this file.
bool FileSections::in_indexed_stream(uint64_t pos) {
  if (indexed_.empty()) {
    for (const auto& entry : doc_.xref_offsets) indexed_.push_back(entry.second);
    std::sort(indexed_.begin(), indexed_.end());
    indexed_.erase(std::unique(indexed_.begin(), indexed_.end()), indexed_.end());
  }
  const auto it = std::upper_bound(indexed_.begin(), indexed_.end(), pos);
  if (it == indexed_.begin()) return false;
  const uint64_t header = *std::prev(it);
  auto [data, added] = stream_data_.try_emplace(header);
  if (added && header < doc_.size) {
    const KorPdfObject obj = doc_.read_obj_from_offset(0, static_cast<size_t>(header));
    if (obj.has_stream && obj.stream_offset != KorPdfObject::kNowhere) {
      data->second = {obj.stream_offset, obj.stream_offset + obj.stream.size()};
    }
  }
  return data->second.first <= pos && pos < data->second.second;
}

const XrefSectionEntry* FileSections::entry_in_revision(size_t s, int num) const {
  if (s >= sections_.size()) return nullptr;
  const auto it = std::lower_bound(
      rows_.begin(), rows_.end(), std::make_pair(num, s), [](const Row& r, const auto& key) {
        return std::make_pair(r.num, static_cast<size_t>(r.section)) < key;
      });
  if (it == rows_.end() || it->num != num || it->section >= view_end_[s]) return nullptr;
  return &sections_[it->section].entries[it->entry];
}

std::vector<FileSections::Listing> FileSections::entries_of(int num) const {
  std::vector<Listing> out;
  auto it = std::lower_bound(rows_.begin(), rows_.end(), num,
                             [](const Row& r, int n) { return r.num < n; });
  for (; it != rows_.end() && it->num == num; ++it) {
    if (!out.empty() && out.back().section == it->section) continue;  // the section's first
    out.push_back({it->section, &sections_[it->section].entries[it->entry]});
  }
  return out;
}

}  // namespace KorExtract
