#include "pdf/page_content_writer.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <string_view>

#include "pdf/atomic_file_write.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/incremental_writer.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

namespace {

std::string object_header(int num, int gen) {
  return std::to_string(num) + " " + std::to_string(gen) + " obj\n";
}

}  // namespace

std::string insert_contents_ref(const std::string& dict, const std::string& ref) {
  size_t close = dict.rfind(">>");
  if (close == std::string::npos) return dict;
  std::string out;
  out.reserve(dict.size() + ref.size() + 12);
  out.append(dict, 0, close);
  out += " /Contents ";
  out += ref;
  out += ' ';
  out.append(dict, close, std::string::npos);
  return out;
}

namespace {

// Where an entry's text ends: after its value, or after its key when it has none.
size_t entry_end(const PdfDictEntry& entry) {
  return entry.value.found() ? entry.value.end : entry.key_end;
}

// dict without the entries (its own, in order), keys and values.
std::string without_entries(const std::string& dict, const std::vector<PdfDictEntry>& entries,
                            size_t count) {
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < count; ++i) {
    out.append(dict, copied, entries[i].key_begin - copied);
    copied = entry_end(entries[i]);
  }
  out.append(dict, copied, std::string::npos);
  return out;
}

}  // namespace

std::string keep_last_entry(const std::string& dict, const std::string& key) {
  const std::vector<PdfDictEntry> entries = find_dict_entries(dict, key);
  if (entries.size() < 2) return dict;
  return without_entries(dict, entries, entries.size() - 1);
}

std::string replace_contents_value(const std::string& dict, const std::string& ref) {
  // The page's own entry: a "/Contents" inside a nested dictionary (an inline annotation's
  // text) is another object's key. An earlier repeat would be read by no reader; it goes.
  const std::string page = keep_last_entry(dict, "/Contents");
  const std::optional<PdfDictEntry> entry = find_dict_entry(page, "/Contents");
  if (!entry) return insert_contents_ref(page, ref);
  const PdfValue& value = entry->value;
  const size_t end = value.found() ? value.end : value.begin;
  std::string out;
  out.reserve(page.size() + ref.size() + 2);
  out.append(page, 0, value.begin);
  // "/Contents[...]": the reference must not run into the key.
  if (value.begin == entry->key_end) out += ' ';
  out += ref;
  if (!value.found()) out += ' ';
  out.append(page, end, std::string::npos);
  return out;
}

std::string remove_dict_entry(const std::string& dict, const std::string& key) {
  const std::vector<PdfDictEntry> entries = find_dict_entries(dict, key);
  if (entries.empty()) return dict;
  return without_entries(dict, entries, entries.size());
}

std::string set_dict_value(const std::string& dict, const std::string& key,
                           const std::string& value) {
  const std::string kept = keep_last_entry(dict, key);
  std::optional<PdfDictEntry> found;
  const PdfValue whole = for_each_dict_entry(kept, [&](const PdfDictEntry& entry) {
    if (pdf_name_is(entry.raw_key(kept), key)) found = entry;
    return true;
  });
  if (!found) {
    if (whole.kind != PdfValueKind::kDict || !whole.closed) return dict;
    const size_t close = whole.end - 2;
    return kept.substr(0, close) + " " + key + " " + value + " " + kept.substr(close);
  }
  return kept.substr(0, found->key_begin) + key + " " + value + kept.substr(entry_end(*found));
}

namespace {

// Where the update writes one page of the call: over its own object, or, for a page object the
// page list names more than once, as a copy of its own wired in where this listing stands, so
// that each listing keeps its own content. The object stays with the listings outside the call;
// when every listing is in the call, the first of them writes over it.
struct PageTarget {
  bool copy = false;
  int parent = 0;  // the node whose /Kids gets the copy
  int kid = 0;     // at this place
};

std::map<int, PageTarget> page_targets(const KorPdfDocument& doc, const PageContentMap& pages) {
  std::map<int, std::vector<int>> listings;  // page object of the call to its listings
  for (const auto& [index, content] : pages) {
    if (index >= 0 && static_cast<size_t>(index) < doc.page_ids.size()) {
      listings[doc.page_ids[static_cast<size_t>(index)]];
    }
  }
  for (size_t i = 0; i < doc.page_ids.size(); ++i) {
    auto found = listings.find(doc.page_ids[i]);
    if (found != listings.end()) found->second.push_back(static_cast<int>(i));
  }
  std::map<int, PageTarget> targets;
  for (const auto& [object, indexes] : listings) {
    const bool all_in_call = std::all_of(indexes.begin(), indexes.end(),
                                         [&](int i) { return pages.count(i) != 0; });
    bool object_taken = false;
    for (const int index : indexes) {
      if (pages.count(index) == 0) continue;
      PageTarget target;
      if (indexes.size() > 1 && (!all_in_call || object_taken)) {
        // Without its listing the copy has no place in the tree (and is refused).
        const size_t at = static_cast<size_t>(index);
        const PageListing listing =
            at < doc.page_listings.size() ? doc.page_listings[at] : PageListing{};
        target = PageTarget{true, listing.parent, listing.kid};
      }
      object_taken = object_taken || !target.copy;
      targets[index] = target;
    }
  }
  return targets;
}

// The text of a reference to object num, or of the dictionary a negative num stands for.
std::string kid_text(KorPdfDocument& doc, int num) {
  const KorPdfObject obj = doc.read_obj(num);
  if (num < 0) return obj.dict;
  return std::to_string(num) + " " + std::to_string(obj.num == num ? obj.gen : 0) + " R";
}

// node's dictionary with its /Kids written out in place as the page list reads them, the kids
// at the places of copies naming them.
std::string kids_with_copies(KorPdfDocument& doc, int node, const std::map<int, int>& copies) {
  const std::vector<int> kids = doc.page_tree_kids(node);
  std::string array = "[";
  for (size_t place = 0; place < kids.size(); ++place) {
    const auto copy = copies.find(static_cast<int>(place));
    array += copy != copies.end() ? std::to_string(copy->second) + " 0 R"
                                  : kid_text(doc, kids[place]);
    array += ' ';
  }
  array += ']';
  return set_dict_value(doc.read_obj(node).dict, "/Kids", array);
}

}  // namespace

long long first_new_object_number(KorPdfDocument& doc) {
  return static_cast<long long>(doc.get_max_obj_id()) + 1;
}

std::vector<uint8_t> KorPdfDocument::save_multiple_pages_content_incremental_to_bytes(
    const PageContentMap& pages, const StreamBytesMap& streams) {
  return save_pages_content_update(*this, pages, streams, {});
}

std::vector<uint8_t> save_pages_content_update(KorPdfDocument& doc, const PageContentMap& pages,
                                               const StreamBytesMap& streams,
                                               const SupersededData& superseded,
                                               const PageUpdateExtras& extras) {
  const size_t size = doc.size;
  doc.set_save_error("");
  if (pages.empty()) return {};
  if (size == 0 || doc.page_ids.empty()) {
    // Pages found without a page tree (content streams taken for pages) have no page object
    // to point at new content.
    doc.set_save_error(size == 0 ? "the document is empty"
                                 : "the document has no readable page tree to write pages into");
    return {};
  }
  if (doc.encrypted) {
    doc.set_save_error(kEncryptedSaveError);
    return {};
  }
  for (const auto& [index, content] : pages) {
    // A page dictionary written inside its parent's /Kids has no object of its own to replace.
    if (index >= 0 && static_cast<size_t>(index) < doc.page_ids.size() &&
        doc.page_ids[static_cast<size_t>(index)] < 0) {
      doc.set_save_error("page " + std::to_string(index) +
                         " is written inside its parent's /Kids and cannot be rewritten");
      return {};
    }
  }
  const std::map<int, PageTarget> targets = page_targets(doc, pages);
  std::map<int, std::map<int, int>> node_copies;  // node to its places that get copies
  size_t copies = 0;
  for (const auto& [index, target] : targets) {
    if (!target.copy) continue;
    if (target.parent <= 0) {
      doc.set_save_error("page " + std::to_string(index) +
                         " shares its page object with another page and is named in a /Kids "
                         "array written in place, where no copy of its own can be put");
      return {};
    }
    if (extras.objects.count(target.parent) != 0) {
      doc.set_save_error("page " + std::to_string(index) +
                         " shares its page object with another page, and the node naming it, "
                         "object " + std::to_string(target.parent) +
                         ", is rewritten by the update for another reason");
      return {};
    }
    node_copies[target.parent];
    ++copies;
  }
  const std::optional<UpdateTrailer> trailer = plan_update_trailer(doc);
  if (!trailer) return {};
  long long first_free = first_new_object_number(doc);
  if (!extras.objects.empty()) {
    if (extras.objects.begin()->first < 1) return {};
    first_free = std::max<long long>(first_free, extras.objects.rbegin()->first + 1LL);
  }
  // One number for each page's content stream and each copy of a page object, one for a
  // cross-reference stream and one for an object stream.
  const long long highest = first_free - 1 + static_cast<long long>(pages.size() + copies) +
                            (trailer->as_stream ? 1 : 0) + (trailer->pack_replaced ? 1 : 0);
  if (!new_numbers_fit(doc, highest)) return {};

  // Reserve from what will be written: the contents and stream bytes plus room for each
  // object's dictionary and keywords.
  size_t extra = 4096;
  for (const auto& [index, content] : pages) extra += content.size() + 1024;
  for (const auto& [num, bytes] : streams) extra += bytes.size() + 1024;
  for (const auto& [num, text] : extras.objects) extra += text.size() + 64;
  for (const auto& [index, text] : extras.page_resources) extra += text.size() + 64;

  auto build = [&](bool list_all) -> std::vector<uint8_t> {
    IncrementalUpdateBuilder builder(doc, extra);
    long long next_free = first_free;
    for (auto& [node, places] : node_copies) places.clear();
    for (const auto& [index, content] : pages) {
      if (index < 0 || static_cast<size_t>(index) >= doc.page_ids.size()) continue;
      KorPdfObject page = doc.read_obj(doc.page_ids[static_cast<size_t>(index)]);
      if (page.num <= 0 || page.dict.empty()) continue;
      const int content_num = static_cast<int>(next_free++);
      std::string new_dict =
          replace_contents_value(page.dict, std::to_string(content_num) + " 0 R");
      const PageTarget& target = targets.at(index);
      if (target.copy) {
        const KorPdfObject parent = doc.read_obj(target.parent);
        new_dict = set_dict_value(new_dict, "/Parent",
                                  std::to_string(target.parent) + " " +
                                      std::to_string(parent.num == target.parent ? parent.gen : 0) +
                                      " R");
        page.num = static_cast<int>(next_free++);
        page.gen = 0;
        node_copies[target.parent][target.kid] = page.num;
      }
      if (auto res = extras.page_resources.find(index); res != extras.page_resources.end()) {
        const std::string with_resources = set_dict_value(new_dict, "/Resources", res->second);
        if (with_resources == new_dict) {  // never write a page without them
          doc.set_save_error("page " + std::to_string(index) +
                             ": its /Resources cannot be written");
          return {};
        }
        new_dict = with_resources;
      }

      builder.begin_object(content_num);
      builder.append(object_header(content_num, 0));
      builder.append("<< /Length ");
      builder.append_number(static_cast<long long>(content.size()));
      builder.append(" >>\nstream\n");
      builder.append(content);
      std::string_view content_text(reinterpret_cast<const char*>(content.data()),
                                    content.size());
      if (!ends_line(content_text)) builder.append("\n");
      builder.append("endstream\nendobj\n");

      if (page.gen == 0 && replaces_packed(doc, *trailer, page.num)) {
        builder.add_packed(page.num, new_dict);
      } else {
        builder.begin_object(page.num, page.gen);
        builder.append(object_header(page.num, page.gen));
        builder.append(new_dict);
        if (!ends_line(new_dict)) builder.append("\n");
        builder.append("endobj\n");
      }
    }

    for (const auto& [node, places] : node_copies) {
      if (places.empty()) continue;
      const KorPdfObject obj = doc.read_obj(node);
      const std::string dict = kids_with_copies(doc, node, places);
      if (obj.gen == 0 && replaces_packed(doc, *trailer, obj.num)) {
        builder.add_packed(obj.num, dict);
        continue;
      }
      builder.begin_object(obj.num, obj.gen);
      builder.append(object_header(obj.num, obj.gen));
      builder.append(dict);
      if (!ends_line(dict)) builder.append("\n");
      builder.append("endobj\n");
    }

    for (const auto& [num, bytes] : streams) {
      KorPdfObject obj = doc.read_obj(num);
      if (obj.num <= 0 || obj.dict.empty()) continue;
      std::string dict = remove_dict_entry(remove_dict_entry(obj.dict, "/Length"), "/Filter");
      size_t close = dict.rfind(">>");
      if (close != std::string::npos) {
        dict.insert(close, " /Length " + std::to_string(bytes.size()) + " ");
      }
      builder.begin_object(obj.num, obj.gen);
      builder.append(object_header(obj.num, obj.gen));
      builder.append(dict);
      if (!ends_line(dict)) builder.append("\n");
      builder.append("stream\n");
      builder.append(bytes);
      std::string_view bytes_text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (!ends_line(bytes_text)) builder.append("\n");
      builder.append("endstream\nendobj\n");
    }

    for (const auto& [num, text] : extras.objects) {
      if (replaces_packed(doc, *trailer, num)) {
        if (const std::optional<std::string_view> value = packable_value(text, num)) {
          builder.add_packed(num, *value);
          continue;
        }
      }
      builder.begin_object(num, header_generation(text, num));
      builder.append(text);
      if (!ends_line(text)) builder.append("\n");
    }

    if (builder.object_count() == 0) {
      doc.set_save_error("no page to write has a readable page object");
      return {};
    }
    // The superseded objects a reader of this revision must not decode.
    for (const auto& [num, gen] : superseded.null_objects) {
      builder.begin_object(num, gen);
      builder.append(object_header(num, gen));
      builder.append("null\nendobj\n");
    }
    if (list_all) builder.list_unwritten(doc, trailer->as_stream);
    std::vector<uint8_t> out = builder.finish(next_free, *trailer);
    if (out.empty()) {
      doc.set_save_error(
          "the update's offsets or object numbers do not fit a cross-reference section");
      return out;
    }
    // Same length, in place: the earlier revision's offsets stay valid.
    for (const auto& [offset, length] : superseded.blanked) {
      if (offset >= size || out.size() < size) continue;
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(offset),
                  std::min<uint64_t>(length, size - offset), ' ');
    }
    return out;
  };
  return build_readable_update(doc, build,
                               trailer->prev.has_value() && !index_needs_full_listing(doc),
                               *trailer);
}

bool KorPdfDocument::save_multiple_pages_content_incremental(const PageContentMap& pages,
                                                             const std::string& path,
                                                             const StreamBytesMap& streams) {
  if (path.empty()) return false;
  std::vector<uint8_t> bytes = save_multiple_pages_content_incremental_to_bytes(pages, streams);
  if (bytes.empty()) return false;
  return write_file_atomically(path, bytes.data(), bytes.size());
}

bool KorPdfDocument::save_page_content_incremental(int page_index,
                                                   const std::vector<uint8_t>& content,
                                                   const std::string& path) {
  if (page_index < 0 || static_cast<size_t>(page_index) >= page_ids.size() || path.empty() ||
      size == 0) {
    return false;
  }
  return save_multiple_pages_content_incremental({{page_index, content}}, path, {});
}

}  // namespace KorExtract
