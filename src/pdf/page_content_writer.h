// Saving new page contents (and rewritten form streams) as an incremental update. The writers
// are document members declared in document.h; this header offers the dictionary-text edits
// they make.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/incremental_types.h"

namespace KorExtract {

class KorPdfDocument;

// What an update does to the data it supersedes, so that an earlier revision cannot give back
// what the update removed: objects it defines as null (number, generation), and ranges of the
// file's own bytes (offset, length) overwritten in place with spaces. Offsets stay valid.
struct SupersededData {
  std::vector<std::pair<int, int>> null_objects;
  std::vector<std::pair<uint64_t, uint64_t>> blanked;
};

// Further changes an update carries: complete object texts ("N G obj" ... "endobj"), new ones
// numbered above get_max_obj_id() or existing ones written over, and for some pages a new
// /Resources value. The new page content streams are numbered above every object given here.
struct PageUpdateExtras {
  ObjectTextMap objects;
  std::map<int, std::string> page_resources;  // page index to the value text
};

// save_multiple_pages_content_incremental_to_bytes, with the superseded data handled in the
// same update: the original bytes are then no longer an exact prefix of the result.
std::vector<uint8_t> save_pages_content_update(KorPdfDocument& doc, const PageContentMap& pages,
                                               const StreamBytesMap& streams,
                                               const SupersededData& superseded,
                                               const PageUpdateExtras& extras = {});

// The first number an update of doc gives a new object: above every object of the file,
// whatever the trailer's /Size claims.
long long first_new_object_number(KorPdfDocument& doc);

// dict with the value of its own entry key (with its slash) replaced by value, or with
// " key value" added before its last ">>" when it has no such entry; unchanged when it has no
// ">>" or cannot be walked. A key written more than once keeps one entry, the replaced one.
std::string set_dict_value(const std::string& dict, const std::string& key,
                           const std::string& value);

// dict with " /Contents " ref " " inserted before its last ">>"; unchanged without ">>".
std::string insert_contents_ref(const std::string& dict, const std::string& ref);

// dict with the value of its /Contents entry (an array, a reference or a token) replaced by
// ref, and earlier repeats of the key removed; a key without a value, or no key, gets ref
// through insert_contents_ref.
std::string replace_contents_value(const std::string& dict, const std::string& ref);

// dict without any of its own key entries (keys and values). The key must end at a name
// boundary, so "/Length" never takes "/Length1" and its value.
std::string remove_dict_entry(const std::string& dict, const std::string& key);

// dict without the entries of key before its last one, which is the one every reader takes.
std::string keep_last_entry(const std::string& dict, const std::string& key);

}  // namespace KorExtract
