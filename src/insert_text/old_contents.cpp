#include "insert_text/old_contents.h"

#include <memory>
#include <mutex>
#include <string>

#include "pdf/incremental_writer.h"
#include "pdf/page_content_writer.h"

namespace Korvane {
namespace {

std::string closed_stream_text(const KorExtract::KorPdfObject& object) {
  // A stream without a dictionary of its own is given one, so that it reads as a stream.
  const std::string dict = KorExtract::set_dict_value(object.dict.empty() ? "<< >>" : object.dict,
                                                      "/Length",
                                                      std::to_string(object.stream.size()));
  std::string text;
  text.reserve(dict.size() + object.stream.size() + 64);
  text += std::to_string(object.num) + " " + std::to_string(object.gen) + " obj\n" + dict +
          "\nstream\n";
  text.append(reinterpret_cast<const char*>(object.stream.data()), object.stream.size());
  text += "\nendstream\nendobj\n";
  return text;
}

}  // namespace

bool OldContentObjects::listed(int num) {
  if (document_.xref_offsets.contains(num)) return true;
  {
    std::lock_guard<std::recursive_mutex> lock(document_.objstm_mutex);
    if (document_.objstm_entries.count(num) != 0) return true;
  }
  // Walks the whole index once per call, and only for an object the index does not list.
  if (!lists_every_header_) lists_every_header_ = KorExtract::index_needs_full_listing(document_);
  return *lists_every_header_;
}

bool OldContentObjects::carried(int num) {
  const auto known = carried_.find(num);
  if (known != carried_.end()) return known->second;
  const std::shared_ptr<const KorExtract::KorPdfObject> object = document_.read_shared_obj(num);
  const bool found = !object->empty() && listed(num);
  if (found && object->has_stream && !object->stream_closed &&
      object->stream_offset != KorExtract::KorPdfObject::kNowhere) {
    rewritten_.emplace(num, closed_stream_text(*object));
  }
  carried_.emplace(num, found);
  return found;
}

}  // namespace Korvane
