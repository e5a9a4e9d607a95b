#include "redact/superseded_streams.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pdf/dict_text.h"

namespace korvane {

namespace {

using KorExtract::ObjectRevisions;

bool holds_other_objects(const std::string& dict) {
  const std::string type = KorExtract::find_name_after_key(dict, "/Type");
  return type == "ObjStm" || type == "XRef";
}

// Where the data of a stream object lies, as the reader that read obj found it. Object and
// cross-reference streams are never blanked.
std::optional<std::pair<uint64_t, uint64_t>> stream_data_of(const KorExtract::KorPdfObject& obj,
                                                            int num) {
  if (obj.num != num || !obj.has_stream || obj.stream.empty() ||
      obj.stream_offset == KorExtract::KorPdfObject::kNowhere || holds_other_objects(obj.dict)) {
    return std::nullopt;
  }
  return std::make_pair(static_cast<uint64_t>(obj.stream_offset),
                        static_cast<uint64_t>(obj.stream.size()));
}

// The stream data of every definition of num but the one at skip. The reader of the revision
// that wrote a definition and today's reader may end its data apart (an indirect /Length that a
// later revision redefines, "endstream" inside the data): both spans are taken.
void add_definition_data(KorExtract::KorPdfDocument& doc, ObjectRevisions& revisions, int num,
                         std::optional<uint64_t> skip,
                         std::vector<std::pair<uint64_t, uint64_t>>& out) {
  for (const ObjectRevisions::Definition& def : revisions.definitions(num)) {
    if (def.packed() || def.offset >= doc.size || (skip && *skip == def.offset)) continue;
    const auto written = stream_data_of(revisions.read(num, def), num);
    if (written) out.push_back(*written);
    const auto today =
        stream_data_of(doc.read_obj_from_offset(num, static_cast<size_t>(def.offset)), num);
    if (today && today != written) out.push_back(*today);
  }
}

}  // namespace

KorExtract::SupersededData find_superseded_data(KorExtract::KorPdfDocument& doc,
                                                ObjectRevisions& revisions,
                                                const std::set<int>& drawn,
                                                const std::set<int>& used,
                                                const std::set<int>& rewritten) {
  KorExtract::SupersededData out;
  std::set<int> superseded = drawn;
  superseded.insert(rewritten.begin(), rewritten.end());
  for (const int num : superseded) {
    if (num <= 0) continue;
    const std::optional<uint64_t> current = doc.object_offset(num);
    const bool in_use = used.count(num) != 0;
    if (!in_use && rewritten.count(num) == 0 && current) {
      // A number the newest revision uses for another kind of object (a dictionary, an object
      // or cross-reference stream) keeps that object; its earlier streams are blanked all the
      // same.
      const KorExtract::KorPdfObject obj = doc.read_obj_without_data(num);
      if (obj.has_stream && !holds_other_objects(obj.dict)) {
        out.null_objects.emplace_back(num, obj.gen);
      }
    }
    // What the newest revision reads of a stream still used stays.
    add_definition_data(doc, revisions, num, in_use ? current : std::nullopt, out.blanked);
  }
  return out;
}

std::vector<std::pair<uint64_t, uint64_t>> stream_data_ranges(KorExtract::KorPdfDocument& doc,
                                                              const std::set<int>& nums) {
  ObjectRevisions revisions(doc);
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const int num : nums) {
    std::vector<std::pair<uint64_t, uint64_t>> of_num;
    add_definition_data(doc, revisions, num, std::nullopt, of_num);
    std::sort(of_num.begin(), of_num.end());
    of_num.erase(std::unique(of_num.begin(), of_num.end()), of_num.end());
    ranges.insert(ranges.end(), of_num.begin(), of_num.end());
  }
  return ranges;
}

}  // namespace korvane
