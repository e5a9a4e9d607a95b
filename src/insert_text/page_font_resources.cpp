#include "insert_text/page_font_resources.h"

#include "pdf/dict_text.h"
#include "pdf/lexers.h"
#include "pdf/page_content_writer.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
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
                 const std::string& font_resource_text)
      : document_(document),
        document_mutex_(document_mutex),
        result_mutex_(result_mutex),
        replaced_(replaced_objects),
        fonts_(font_resource_text),
        font_dict_entry_(" /Font << " + font_resource_text + ">> ") {}

  void run(const KorPdfObject& page, std::string& page_dict, ResourceWalkMemo* memo) {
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
          return;
        }
        if (is_digit_at(at.dict, value)) {
          const auto r = object_number_at(at.dict, value);
          if (!r) throw std::runtime_error("its /Resources reference cannot be followed");
          indirect(*r, page_dict);
          remember(memo, ancestors, true);
          return;
        }
        // Any other value (null) names no resources: they are inherited.
      }
      const size_t parent = KorExtract::find_dict_key(at.dict, "/Parent");
      if (parent == npos) break;
      const size_t value = value_at(at.dict, parent + 7);
      if (!is_digit_at(at.dict, value)) break;
      const auto p = object_number_at(at.dict, value);
      if (!p) break;
      if (const std::optional<bool> known = recall(memo, *p)) {
        // An earlier page went this way: the node holds the fonts already, or nothing above
        // it has resources.
        if (!*known) give_page_resources(page_dict);
        remember(memo, ancestors, *known);
        return;
      }
      const KorPdfObject node = read(*p);
      at = Holder{node.num != 0 ? node.num : *p, node.gen, with_plain_white_space(node.dict), false};
      ancestors.push_back(*p);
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
      d.insert(end, font_dict_entry_);
      write(holder, page_dict);
      return;
    }
    size_t value = value_at(d, font + 5);
    if (value != npos && value >= end) value = npos;
    if (starts_dict_at(d, value)) {
      const size_t font_end = find_dict_end(d.data(), d.size(), value);
      if (font_end == npos) throw std::runtime_error("its /Font dictionary is not closed");
      d.insert(font_end, fonts_);
      write(holder, page_dict);
      return;
    }
    if (is_digit_at(d, value)) {
      const auto f = object_number_at(d, value);
      if (!f) throw std::runtime_error("its /Font reference cannot be followed");
      font_object(*f);
      return;
    }
    // A value that names no fonts (null, a name) gives way to a dictionary of the new ones.
    size_t after = value;
    if (value == npos || !KorExtract::skip_pdf_value(d, after, end) || after <= value) {
      throw std::runtime_error("its /Font entry cannot be read");
    }
    d.replace(value, after - value, "<< " + fonts_ + ">>");
    write(holder, page_dict);
  }

  // The dictionary of object num, with the position of its "<<" in open; what names the
  // object in the error when it is no dictionary (missing, an array, a number).
  Holder referenced_dictionary(int num, const char* what, size_t& open) {
    const KorPdfObject object = read(num);
    Holder holder{num, object.gen, with_plain_white_space(object.dict), false};
    open = value_at(holder.dict, 0);
    if (!starts_dict_at(holder.dict, open)) {
      throw std::runtime_error(std::string("its ") + what + " object " + std::to_string(num) +
                               " cannot be read");
    }
    return holder;
  }

  // The /Resources value is a reference to object r.
  void indirect(int r, std::string& page_dict) {
    size_t open = 0;
    Holder holder = referenced_dictionary(r, "resources", open);
    place_in_resources(holder, open, page_dict);
  }

  // The /Font value is a reference to object f, whose dictionary takes the fonts.
  void font_object(int f) {
    size_t open = 0;
    Holder holder = referenced_dictionary(f, "font dictionary", open);
    const size_t end = find_dict_end(holder.dict.data(), holder.dict.size(), open);
    if (end == npos) throw std::runtime_error("its /Font dictionary is not closed");
    holder.dict.insert(end, fonts_);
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
