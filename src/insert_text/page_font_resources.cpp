#include "insert_text/page_font_resources.h"

#include "pdf/dict_text.h"
#include "pdf/pdf_values.h"
#include "pdf/page_content_writer.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Korvane {
namespace {

using KorExtract::KorPdfObject;
using KorExtract::PdfDictEntry;
using KorExtract::PdfValue;
using KorExtract::PdfValueKind;

// The value of an entry found (kind kNone when nothing readable follows its key); none when
// there is no such entry.
std::optional<PdfValue> value_of(const std::optional<PdfDictEntry>& entry) {
  if (!entry) return std::nullopt;
  return entry->value;
}

// The object a /Resources or /Font value names; an error when it is a number that names none.
int referenced_object(const PdfValue& value, const char* what) {
  if (value.kind == PdfValueKind::kReference && value.ref_num > 0) return value.ref_num;
  throw std::runtime_error(std::string("its ") + what + " reference cannot be followed");
}

std::string object_text(int num, int gen, const std::string& dict) {
  return std::to_string(num) + " " + std::to_string(gen) + " obj\n" + dict + "\nendobj\n";
}

// A dictionary the walk stands on: the page (whose text the caller writes) or another object.
struct Holder {
  int num = 0;
  int gen = 0;
  std::string dict;
  bool is_page = false;
};

class ResourceEditor {
 public:
  ResourceEditor(KorExtract::KorPdfDocument& document, std::mutex& document_mutex,
                 std::mutex& result_mutex, KorExtract::ObjectTextMap& replaced_objects,
                 const std::string& font_resource_text)
      : document_(document),
        document_mutex_(document_mutex),
        result_mutex_(result_mutex),
        replaced_(replaced_objects),
        fonts_(font_resource_text),
        font_dict_entry_(" /Font << " + font_resource_text + ">> ") {}

  void run(const KorPdfObject& page, std::string& page_dict, ResourceWalkMemo* memo) {
    std::unordered_set<int> visited;
    std::vector<int> ancestors;
    Holder at{page.num, page.gen, page_dict, true};
    while (visited.insert(at.num).second) {
      const PdfValue resources =
          value_of(KorExtract::find_dict_entry(at.dict, "/Resources")).value_or(PdfValue{});
      if (resources.kind == PdfValueKind::kDict) {
        place_in_resources(at, resources, page_dict);
        remember(memo, ancestors, true);
        return;
      }
      if (resources.kind == PdfValueKind::kReference || resources.kind == PdfValueKind::kNumber) {
        indirect(referenced_object(resources, "/Resources"), page_dict);
        remember(memo, ancestors, true);
        return;
      }
      // Any other value (null) names no resources: they are inherited.
      const PdfValue parent =
          value_of(KorExtract::find_dict_entry(at.dict, "/Parent")).value_or(PdfValue{});
      if (parent.kind != PdfValueKind::kReference || parent.ref_num <= 0) break;
      const int p = parent.ref_num;
      if (const std::optional<bool> known = recall(memo, p)) {
        // An earlier page went this way: the node holds the fonts already, or nothing above
        // it has resources.
        if (!*known) give_page_resources(page_dict);
        remember(memo, ancestors, *known);
        return;
      }
      const KorPdfObject node = read(p);
      at = Holder{node.num != 0 ? node.num : p, node.gen, node.dict, false};
      ancestors.push_back(p);
    }
    // No resources up the tree: the page gets its own.
    give_page_resources(page_dict);
    remember(memo, ancestors, false);
  }

 private:
  static std::optional<bool> recall(ResourceWalkMemo* memo, int node) {
    if (memo == nullptr) return std::nullopt;
    std::lock_guard<std::mutex> lock(memo->mutex);
    const auto it = memo->fonts_placed.find(node);
    if (it == memo->fonts_placed.end()) return std::nullopt;
    return it->second;
  }

  static void remember(ResourceWalkMemo* memo, const std::vector<int>& nodes, bool placed) {
    if (memo == nullptr || nodes.empty()) return;
    std::lock_guard<std::mutex> lock(memo->mutex);
    for (int node : nodes) memo->fonts_placed.emplace(node, placed);
  }

  // The page's own /Resources entry becomes a dictionary of the fonts: added, or in place of a
  // value that names no resources (a second key would leave readers to pick one of the two).
  void give_page_resources(std::string& page_dict) const {
    const std::string value = "<<" + font_dict_entry_ + ">>";
    std::string changed = KorExtract::set_dict_value(page_dict, "/Resources", value);
    if (changed == page_dict) throw std::runtime_error("its dictionary is not closed");
    page_dict = std::move(changed);
  }

  KorPdfObject read(int id) {
    std::lock_guard<std::mutex> lock(document_mutex_);
    return document_.read_obj(id);
  }

  // The holder's changed dictionary: the page's text, or a rewritten object of the update.
  void write(const Holder& holder, std::string& page_dict) {
    if (holder.is_page) {
      page_dict = holder.dict;
      return;
    }
    std::lock_guard<std::mutex> lock(result_mutex_);
    replaced_[holder.num] = object_text(holder.num, holder.gen, holder.dict);
  }

  // The resources dictionary (a value of the holder's dictionary) gets the fonts: in its
  // /Font dictionary, in the object its /Font names, or in a /Font entry of its own.
  void place_in_resources(Holder& holder, const PdfValue& resources, std::string& page_dict) {
    std::string& d = holder.dict;
    if (!resources.closed) throw std::runtime_error("its resources dictionary is not closed");
    const std::optional<PdfValue> entry =
        value_of(KorExtract::find_dict_entry(d, resources, "/Font"));
    if (!entry) {
      d.insert(resources.end - 2, font_dict_entry_);
      write(holder, page_dict);
      return;
    }
    const PdfValue& font = *entry;
    if (font.kind == PdfValueKind::kDict) {
      if (!font.closed) throw std::runtime_error("its /Font dictionary is not closed");
      d.insert(font.end - 2, fonts_);
      write(holder, page_dict);
      return;
    }
    if (font.kind == PdfValueKind::kReference || font.kind == PdfValueKind::kNumber) {
      font_object(referenced_object(font, "/Font"));
      return;
    }
    // A value that names no fonts (null, a name) gives way to a dictionary of the new ones.
    if (!font.found()) throw std::runtime_error("its /Font entry cannot be read");
    d.replace(font.begin, font.end - font.begin, "<< " + fonts_ + ">>");
    write(holder, page_dict);
  }

  // The dictionary of object num; what names the object in the error when it is no
  // dictionary (missing, an array, a number).
  Holder referenced_dictionary(int num, const char* what, PdfValue& dict) {
    const KorPdfObject object = read(num);
    Holder holder{num, object.gen, object.dict, false};
    dict = KorExtract::read_pdf_value(holder.dict, 0);
    if (dict.kind != PdfValueKind::kDict) {
      throw std::runtime_error(std::string("its ") + what + " object " + std::to_string(num) +
                               " cannot be read");
    }
    return holder;
  }

  // The /Resources value is a reference to object r.
  void indirect(int r, std::string& page_dict) {
    PdfValue dict;
    Holder holder = referenced_dictionary(r, "resources", dict);
    place_in_resources(holder, dict, page_dict);
  }

  // The /Font value is a reference to object f, whose dictionary takes the fonts.
  void font_object(int f) {
    PdfValue dict;
    Holder holder = referenced_dictionary(f, "font dictionary", dict);
    if (!dict.closed) throw std::runtime_error("its /Font dictionary is not closed");
    holder.dict.insert(dict.end - 2, fonts_);
    std::string unused;
    write(holder, unused);
  }

  KorExtract::KorPdfDocument& document_;
  std::mutex& document_mutex_;
  std::mutex& result_mutex_;
  KorExtract::ObjectTextMap& replaced_;
  const std::string& fonts_;
  const std::string font_dict_entry_;
};

}  // namespace

void add_fonts_to_page_resources(KorExtract::KorPdfDocument& document,
                                 std::mutex& document_mutex, std::mutex& result_mutex,
                                 KorExtract::ObjectTextMap& replaced_objects,
                                 const std::string& font_resource_text,
                                 const KorExtract::KorPdfObject& page, std::string& page_dict,
                                 ResourceWalkMemo* memo) {
  ResourceEditor(document, document_mutex, result_mutex, replaced_objects, font_resource_text)
      .run(page, page_dict, memo);
}

}  // namespace Korvane
