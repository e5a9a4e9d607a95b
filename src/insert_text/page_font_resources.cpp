#include "insert_text/page_font_resources.h"

#include "pdf/dict_text.h"
#include "pdf/page_content_writer.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>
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

// A name's bytes (no slash) as readers compare them.
std::string decoded(std::string_view raw) {
  return KorExtract::name_has_escapes(raw) ? KorExtract::decode_pdf_name(raw) : std::string(raw);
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
                 const std::vector<PageFont>& fonts)
      : document_(document),
        document_mutex_(document_mutex),
        result_mutex_(result_mutex),
        replaced_(replaced_objects),
        fonts_(fonts) {
    for (const PageFont& font : fonts) names_.push_back(font.name);
  }

  std::vector<std::string> run(const KorPdfObject& page, std::string& page_dict,
                               ResourceWalkMemo* memo) {
    std::unordered_set<int> visited;
    std::vector<int> ancestors;
    Holder at{page.num, page.gen, page_dict, true};
    while (visited.insert(at.num).second) {
      const PdfValue resources =
          value_of(KorExtract::find_dict_entry(at.dict, "/Resources")).value_or(PdfValue{});
      if (resources.kind == PdfValueKind::kDict) {
        place_in_resources(at, resources, page_dict);
        remember(memo, ancestors, true);
        return names_;
      }
      if (resources.kind == PdfValueKind::kReference || resources.kind == PdfValueKind::kNumber) {
        if (indirect(referenced_object(resources, "/Resources"), page_dict)) {
          remember(memo, ancestors, true);
          return names_;
        }
        // A stream is no resources dictionary, and other pages may draw its data: the page
        // gets resources of its own.
        break;
      }
      // Any other value (null) names no resources: they are inherited.
      const PdfValue parent =
          value_of(KorExtract::find_dict_entry(at.dict, "/Parent")).value_or(PdfValue{});
      if (parent.kind != PdfValueKind::kReference || parent.ref_num <= 0) break;
      const int p = parent.ref_num;
      if (const std::optional<ResourceWalkMemo::Node> known = recall(memo, p)) {
        // An earlier page went this way: the node holds the fonts already, or nothing above
        // it has resources.
        if (!known->fonts_placed) give_page_resources(page_dict);
        names_ = known->names;
        remember(memo, ancestors, known->fonts_placed);
        return names_;
      }
      const KorPdfObject node = read(p);
      at = Holder{node.num != 0 ? node.num : p, node.gen, node.dict, false};
      ancestors.push_back(p);
    }
    // No resources up the tree: the page gets its own.
    give_page_resources(page_dict);
    remember(memo, ancestors, false);
    return names_;
  }

 private:
  static std::optional<ResourceWalkMemo::Node> recall(ResourceWalkMemo* memo, int node) {
    if (memo == nullptr) return std::nullopt;
    std::lock_guard<std::mutex> lock(memo->mutex);
    const auto it = memo->nodes.find(node);
    if (it == memo->nodes.end()) return std::nullopt;
    return it->second;
  }

  void remember(ResourceWalkMemo* memo, const std::vector<int>& nodes, bool placed) const {
    if (memo == nullptr || nodes.empty()) return;
    std::lock_guard<std::mutex> lock(memo->mutex);
    for (int node : nodes) memo->nodes.emplace(node, ResourceWalkMemo::Node{placed, names_});
  }

  // The fonts' entries under the names they take: "/Name 12 0 R " for each.
  std::string entries() const {
    std::string text;
    for (size_t i = 0; i < fonts_.size(); ++i) {
      text += names_[i] + " " + std::to_string(fonts_[i].object) + " 0 R ";
    }
    return text;
  }

  std::string font_dict_entry() const { return " /Font << " + entries() + ">> "; }

  // Names for the fonts that the keys of font_dict (the receiving font dictionary, a value read
  // from text) do not use: a second entry of one name would leave readers to pick one font for
  // both texts.
  void choose_names(const std::string& text, const PdfValue& font_dict) {
    std::unordered_set<std::string> used;
    KorExtract::for_each_dict_entry(text, font_dict, [&](const PdfDictEntry& entry) {
      used.insert(decoded(entry.raw_key(text)));
      return true;
    });
    // Our names carry their slash.
    const auto compared = [](const std::string& name) {
      return decoded(std::string_view(name).substr(1));
    };
    // The names the call's fonts would like stay theirs: a suffix of another never takes one.
    std::unordered_set<std::string> taken = used;
    for (const PageFont& font : fonts_) taken.insert(compared(font.name));
    for (size_t i = 0; i < fonts_.size(); ++i) {
      const std::string& name = fonts_[i].name;
      std::string chosen = name;
      if (used.count(compared(name)) > 0) {
        // Each try ends or passes a name already taken: finitely many.
        for (size_t n = 2;; ++n) {
          chosen = name + "_" + std::to_string(n);
          if (taken.insert(compared(chosen)).second) break;
        }
      }
      names_[i] = std::move(chosen);
    }
  }

  // The page's own /Resources entry becomes a dictionary of the fonts: added, or in place of a
  // value that names no resources (a second key would leave readers to pick one of the two).
  void give_page_resources(std::string& page_dict) const {
    const std::string value = "<<" + font_dict_entry() + ">>";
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
      d.insert(resources.end - 2, font_dict_entry());
      write(holder, page_dict);
      return;
    }
    const PdfValue& font = *entry;
    if (font.kind == PdfValueKind::kDict) {
      if (!font.closed) throw std::runtime_error("its /Font dictionary is not closed");
      choose_names(d, font);
      d.insert(font.end - 2, entries());
      write(holder, page_dict);
      return;
    }
    if (font.kind == PdfValueKind::kReference || font.kind == PdfValueKind::kNumber) {
      if (font_object(referenced_object(font, "/Font"))) return;
      // A stream is no font dictionary: the entry is given one of the fonts alone.
    }
    // A value that names no fonts (null, a name) gives way to a dictionary of the new ones.
    if (!font.found()) throw std::runtime_error("its /Font entry cannot be read");
    d.replace(font.begin, font.end - font.begin, "<< " + entries() + ">>");
    write(holder, page_dict);
  }

  // The dictionary of object num; none for a stream, whose dictionary describes its data. What
  // names the object in the error when it is no dictionary (missing, an array, a number).
  std::optional<Holder> referenced_dictionary(int num, const char* what, PdfValue& dict) {
    const KorPdfObject object = read(num);
    if (object.has_stream) return std::nullopt;
    Holder holder{num, object.gen, object.dict, false};
    dict = KorExtract::read_pdf_value(holder.dict, 0);
    if (dict.kind != PdfValueKind::kDict) {
      throw std::runtime_error(std::string("its ") + what + " object " + std::to_string(num) +
                               " cannot be read");
    }
    return holder;
  }

  // The /Resources value is a reference to object r; false when r is a stream.
  bool indirect(int r, std::string& page_dict) {
    PdfValue dict;
    std::optional<Holder> holder = referenced_dictionary(r, "resources", dict);
    if (!holder) return false;
    place_in_resources(*holder, dict, page_dict);
    return true;
  }

  // The /Font value is a reference to object f, whose dictionary takes the fonts; false when
  // f is a stream.
  bool font_object(int f) {
    PdfValue dict;
    std::optional<Holder> holder = referenced_dictionary(f, "font dictionary", dict);
    if (!holder) return false;
    if (!dict.closed) throw std::runtime_error("its /Font dictionary is not closed");
    choose_names(holder->dict, dict);
    holder->dict.insert(dict.end - 2, entries());
    std::string unused;
    write(*holder, unused);
    return true;
  }

  KorExtract::KorPdfDocument& document_;
  std::mutex& document_mutex_;
  std::mutex& result_mutex_;
  KorExtract::ObjectTextMap& replaced_;
  const std::vector<PageFont>& fonts_;
  std::vector<std::string> names_;  // what each font is called on this page
};

}  // namespace

std::vector<std::string> add_fonts_to_page_resources(
    KorExtract::KorPdfDocument& document, std::mutex& document_mutex, std::mutex& result_mutex,
    KorExtract::ObjectTextMap& replaced_objects, const std::vector<PageFont>& fonts,
    const KorExtract::KorPdfObject& page, std::string& page_dict, ResourceWalkMemo* memo) {
  return ResourceEditor(document, document_mutex, result_mutex, replaced_objects, fonts)
      .run(page, page_dict, memo);
}

}  // namespace Korvane
