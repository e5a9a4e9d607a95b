#include "insert_text/page_font_resources.h"

#include "pdf/dict_text.h"
#include "pdf/lexers.h"
#include "pdf/page_content_writer.h"
#include "pdf/pdf_name.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Korvane {
namespace {

using KorExtract::KorPdfObject;

constexpr size_t npos = std::string::npos;

// Position of the value that starts at or after from, past PDF white space and comments; npos
// when none does.
size_t value_at(const std::string& text, size_t from) {
  KorExtract::skip_whitespace_and_comments(text.data(), text.data() + text.size(), from);
  return from < text.size() ? from : npos;
}

// The dictionary text with its NUL bytes and comments made spaces. Both are PDF white space,
// but this code base's dictionary readers do not take them for it: "/Resources\0<<" would be
// the page's resources to every other reader and none to ours, and a second /Resources key
// written beside it would hide one from the other. Strings keep their bytes.
std::string with_plain_white_space(std::string text) {
  for (size_t pos = 0; pos < text.size();) {
    if (text.compare(pos, 2, "<<") == 0) {
      pos += 2;
    } else if (text[pos] == '(' || text[pos] == '<') {
      const size_t end = KorExtract::string_end_at(text, pos);
      if (end == npos) break;
      pos = end;
    } else if (text[pos] == '%') {
      for (; pos < text.size() && text[pos] != '\n' && text[pos] != '\r'; ++pos) text[pos] = ' ';
    } else {
      if (text[pos] == '\0') text[pos] = ' ';
      ++pos;
    }
  }
  return text;
}

// The object number written at position; none when it is not a number that fits an int.
std::optional<int> object_number_at(const std::string& text, size_t position) {
  int value = 0;
  const char* begin = text.data() + position;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end == begin || value <= 0) return std::nullopt;
  return value;
}

// The entry key of the dictionary that opens at open and closes at end: its own entry, not a
// key of a nested dictionary or bytes inside a string.
size_t own_key(const std::string& text, size_t open, size_t end, std::string_view key) {
  const size_t stop = std::min(text.size(), end + 2);
  const size_t found = KorExtract::find_dict_key(text.substr(open, stop - open), key);
  return found == npos ? found : open + found;
}

bool is_digit_at(const std::string& text, size_t position) {
  return position != npos && text[position] >= '0' && text[position] <= '9';
}

bool starts_dict_at(const std::string& text, size_t position) {
  return position != npos && text.compare(position, 2, "<<") == 0;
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
    page_dict = with_plain_white_space(page_dict);
    std::unordered_set<int> visited;
    std::vector<int> ancestors;
    Holder at{page.num, page.gen, page_dict, true};
    while (visited.insert(at.num).second) {
      const size_t resources = KorExtract::find_dict_key(at.dict, "/Resources");
      if (resources != npos) {
        const size_t value = value_at(at.dict, resources + 10);
        if (starts_dict_at(at.dict, value)) {
          place_in_resources(at, value, page_dict);
          remember(memo, ancestors, true);
          return names_;
        }
        if (is_digit_at(at.dict, value)) {
          const auto r = object_number_at(at.dict, value);
          if (!r) throw std::runtime_error("its /Resources reference cannot be followed");
          if (indirect(*r, page_dict)) {
            remember(memo, ancestors, true);
            return names_;
          }
          // A stream is no resources dictionary, and other pages may draw its data: the page
          // gets resources of its own.
          break;
        }
        // Any other value (null) names no resources: they are inherited.
      }
      const size_t parent = KorExtract::find_dict_key(at.dict, "/Parent");
      if (parent == npos) break;
      const size_t value = value_at(at.dict, parent + 7);
      if (!is_digit_at(at.dict, value)) break;
      const auto p = object_number_at(at.dict, value);
      if (!p) break;
      if (const std::optional<ResourceWalkMemo::Node> known = recall(memo, *p)) {
        // An earlier page went this way: the node holds the fonts already, or nothing above
        // it has resources.
        if (!known->fonts_placed) give_page_resources(page_dict);
        names_ = known->names;
        remember(memo, ancestors, known->fonts_placed);
        return names_;
      }
      const KorPdfObject node = read(*p);
      at = Holder{node.num != 0 ? node.num : *p, node.gen, with_plain_white_space(node.dict), false};
      ancestors.push_back(*p);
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

  // Names for the fonts that the font dictionary from open to end in text does not use: a
  // second entry of one name would leave readers to pick one font for both texts. Every name
  // its text holds counts as used, values and nested dictionaries included: more than its
  // keys, but read the same way from a dictionary the value readers cannot walk.
  void choose_names(const std::string& text, size_t open, size_t end) {
    std::unordered_set<std::string> used;
    for (size_t pos = open; pos < end;) {
      if (text.compare(pos, 2, "<<") == 0) {
        pos += 2;
        continue;
      }
      if (text[pos] == '(' || text[pos] == '<') {
        pos = KorExtract::string_end_at(text, pos);
        if (pos == npos) break;
        continue;
      }
      std::string name;
      if (text[pos] == '/' && KorExtract::read_name_token(text, pos, end, name)) {
        used.insert(decoded("/" + name));
        continue;
      }
      ++pos;
    }
    // The names the call's fonts would like stay theirs: a suffix of another never takes one.
    std::unordered_set<std::string> taken = used;
    for (const PageFont& font : fonts_) taken.insert(decoded(font.name));
    for (size_t i = 0; i < fonts_.size(); ++i) {
      const std::string& name = fonts_[i].name;
      std::string chosen = name;
      if (used.count(decoded(name)) > 0) {
        // Each try ends or passes a name already taken: finitely many.
        for (size_t n = 2;; ++n) {
          chosen = name + "_" + std::to_string(n);
          if (taken.insert(decoded(chosen)).second) break;
        }
      }
      names_[i] = std::move(chosen);
    }
  }

  // A resource name (with its slash) as readers compare it.
  static std::string decoded(const std::string& name) {
    const std::string_view raw = std::string_view(name).substr(1);
    return KorExtract::name_has_escapes(raw) ? KorExtract::decode_pdf_name(raw) : std::string(raw);
  }

  // The page's own /Resources entry becomes a dictionary of the fonts: added, or in place of a
  // value that names no resources (a second key would leave readers to pick one of the two).
  void give_page_resources(std::string& page_dict) const {
    const std::string value = "<<" + font_dict_entry() + ">>";
    if (KorExtract::find_dict_key(page_dict, "/Resources") == npos) {
      const size_t close = page_dict.rfind(">>");
      if (close == npos) throw std::runtime_error("its dictionary is not closed");
      page_dict.insert(close, " /Resources " + value + " ");
      return;
    }
    std::string changed = KorExtract::set_dict_value(page_dict, "/Resources", value);
    if (changed == page_dict) throw std::runtime_error("its /Resources entry cannot be read");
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

  // The resources dictionary that opens at open in the holder's dictionary gets the fonts: in
  // its /Font dictionary, in the object its /Font names, or in a /Font entry of its own.
  void place_in_resources(Holder& holder, size_t open, std::string& page_dict) {
    std::string& d = holder.dict;
    const size_t end = find_dict_end(d.data(), d.size(), open);
    if (end == npos) throw std::runtime_error("its resources dictionary is not closed");
    const size_t font = own_key(d, open, end, "/Font");
    if (font == npos || font >= end) {
      d.insert(end, font_dict_entry());
      write(holder, page_dict);
      return;
    }
    size_t value = value_at(d, font + 5);
    if (value != npos && value >= end) value = npos;
    if (starts_dict_at(d, value)) {
      const size_t font_end = find_dict_end(d.data(), d.size(), value);
      if (font_end == npos) throw std::runtime_error("its /Font dictionary is not closed");
      choose_names(d, value, font_end);
      d.insert(font_end, entries());
      write(holder, page_dict);
      return;
    }
    if (is_digit_at(d, value)) {
      const auto f = object_number_at(d, value);
      if (!f) throw std::runtime_error("its /Font reference cannot be followed");
      if (font_object(*f)) return;
      // A stream is no font dictionary: the entry is given one of the fonts alone.
    }
    // A value that names no fonts (null, a name) gives way to a dictionary of the new ones.
    size_t after = value;
    if (value == npos || !KorExtract::skip_pdf_value(d, after, end) || after <= value) {
      throw std::runtime_error("its /Font entry cannot be read");
    }
    d.replace(value, after - value, "<< " + entries() + ">>");
    write(holder, page_dict);
  }

  // The dictionary of object num, with the position of its "<<" in open; none for a stream,
  // whose dictionary describes its data. What names the object in the error when it is no
  // dictionary (missing, an array, a number).
  std::optional<Holder> referenced_dictionary(int num, const char* what, size_t& open) {
    const KorPdfObject object = read(num);
    if (object.has_stream) return std::nullopt;
    Holder holder{num, object.gen, with_plain_white_space(object.dict), false};
    open = value_at(holder.dict, 0);
    if (!starts_dict_at(holder.dict, open)) {
      throw std::runtime_error(std::string("its ") + what + " object " + std::to_string(num) +
                               " cannot be read");
    }
    return holder;
  }

  // The /Resources value is a reference to object r; false when r is a stream.
  bool indirect(int r, std::string& page_dict) {
    size_t open = 0;
    std::optional<Holder> holder = referenced_dictionary(r, "resources", open);
    if (!holder) return false;
    place_in_resources(*holder, open, page_dict);
    return true;
  }

  // The /Font value is a reference to object f, whose dictionary takes the fonts; false when
  // f is a stream.
  bool font_object(int f) {
    size_t open = 0;
    std::optional<Holder> holder = referenced_dictionary(f, "font dictionary", open);
    if (!holder) return false;
    const size_t end = find_dict_end(holder->dict.data(), holder->dict.size(), open);
    if (end == npos) throw std::runtime_error("its /Font dictionary is not closed");
    choose_names(holder->dict, open, end);
    holder->dict.insert(end, entries());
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

size_t find_dict_end(const char* text, size_t length, size_t position) {
  int depth = 0;
  while (position + 1 < length) {
    const char c = text[position];
    if (c == '(') {
      // A literal string: balanced parentheses nest, a backslash escapes the next byte.
      int nesting = 1;
      ++position;
      while (position < length && nesting > 0) {
        if (text[position] == '\\') {
          position += 2;
          continue;
        }
        if (text[position] == '(') ++nesting;
        if (text[position] == ')') --nesting;
        ++position;
      }
      continue;
    }
    if (c == '<' && text[position + 1] == '<') {
      ++depth;
      position += 2;
    } else if (c == '>' && text[position + 1] == '>') {
      if (--depth == 0) return position;
      position += 2;
    } else if (c == '<') {
      // A hexadecimal string: its closing ">" is not half of a dictionary's end.
      while (position < length && text[position] != '>') ++position;
      ++position;
    } else {
      ++position;
    }
  }
  return std::string::npos;
}

std::vector<std::string> add_fonts_to_page_resources(
    KorExtract::KorPdfDocument& document, std::mutex& document_mutex, std::mutex& result_mutex,
    KorExtract::ObjectTextMap& replaced_objects, const std::vector<PageFont>& fonts,
    const KorExtract::KorPdfObject& page, std::string& page_dict, ResourceWalkMemo* memo) {
  return ResourceEditor(document, document_mutex, result_mutex, replaced_objects, fonts)
      .run(page, page_dict, memo);
}

}  // namespace Korvane
