#include "insert_text/page_font_resources.h"

#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Korvane {
namespace {

using KorExtract::KorPdfObject;

// Position of the first non-white character at or after from, or npos.
size_t first_non_white(const std::string& text, size_t from) {
  while (from < text.size() &&
         KorExtract::is_resource_walk_space(static_cast<unsigned char>(text[from]))) {
    ++from;
  }
  return from < text.size() ? from : std::string::npos;
}

// The object number written at position; none when it is not a number that fits an int.
std::optional<int> object_number_at(const std::string& text, size_t position) {
  int value = 0;
  const char* begin = text.data() + position;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end == begin || value <= 0) return std::nullopt;
  return value;
}

// The entry key of the dictionary that opens at open and closes at end (npos: runs to the end
// of text): its own entry, not a key of a nested dictionary or bytes inside a string.
size_t own_key(const std::string& text, size_t open, size_t end, std::string_view key) {
  const size_t stop = end == std::string::npos ? text.size() : std::min(text.size(), end + 2);
  const size_t found = KorExtract::find_dict_key(text.substr(open, stop - open), key);
  return found == std::string::npos ? found : open + found;
}

bool is_digit_at(const std::string& text, size_t position) {
  return position != std::string::npos && text[position] >= '0' && text[position] <= '9';
}

bool starts_dict_at(const std::string& text, size_t position) {
  return position != std::string::npos && text.compare(position, 2, "<<") == 0;
}

std::string object_text(int num, int gen, const std::string& dict) {
  return std::to_string(num) + " " + std::to_string(gen) + " obj\n" + dict + "\nendobj\n";
}

// Inserts what before the last ">>" of text; false when it has none.
bool insert_before_last_close(std::string& text, const std::string& what) {
  const size_t close = text.rfind(">>");
  if (close == std::string::npos) return false;
  text.insert(close, what);
  return true;
}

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
    int num = page.num, gen = page.gen;
    std::string d = page_dict;
    bool on_page = true;
    while (visited.insert(num).second) {
      const size_t resources = KorExtract::find_dict_key(d, "/Resources");
      if (resources != std::string::npos) {
        const size_t value = first_non_white(d, resources + 10);
        if (starts_dict_at(d, value)) break;
        if (is_digit_at(d, value)) {
          if (const auto r = object_number_at(d, value)) {
            indirect(*r);
            remember(memo, ancestors, true);
            return;
          }
          break;
        }
      }
      const size_t parent = KorExtract::find_dict_key(d, "/Parent");
      if (parent == std::string::npos) break;
      const size_t value = first_non_white(d, parent + 7);
      if (!is_digit_at(d, value)) break;
      const auto p = object_number_at(d, value);
      if (!p) break;
      if (const std::optional<bool> known = recall(memo, *p)) {
        // An earlier page went this way: the node holds the fonts already, or nothing above
        // it has resources.
        if (!*known) give_page_resources(page_dict);
        remember(memo, ancestors, *known);
        return;
      }
      const KorPdfObject node = read(*p);
      num = node.num != 0 ? node.num : *p;
      gen = node.gen;
      d = node.dict;
      on_page = false;
      ancestors.push_back(*p);
    }
    const bool placed = edit(on_page, num, gen, d, page_dict);
    remember(memo, ancestors, placed);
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

  void give_page_resources(std::string& page_dict) const {
    insert_before_last_close(page_dict, " /Resources <<" + font_dict_entry_ + ">> ");
  }

  KorPdfObject read(int id) {
    std::lock_guard<std::mutex> lock(document_mutex_);
    return document_.read_obj(id);
  }

  void write(int num, int gen, const std::string& dict) {
    std::lock_guard<std::mutex> lock(result_mutex_);
    replaced_[num] = object_text(num, gen, dict);
  }

  // The dictionary d of the object the walk stands on gets the fonts. False when it has no
  // resources and the page got its own instead.
  bool edit(bool on_page, int num, int gen, std::string d, std::string& page_dict) {
    const size_t resources = KorExtract::find_dict_key(d, "/Resources");
    if (resources == std::string::npos) {
      give_page_resources(page_dict);
      return false;
    }
    const size_t open = d.find("<<", resources);
    if (open == std::string::npos) return true;
    const size_t end = find_dict_end(d.data(), d.size(), open);
    const size_t font = own_key(d, open, end, "/Font");
    bool changed = false;
    if (font == std::string::npos || (end != std::string::npos && font >= end)) {
      if (end != std::string::npos) {
        d.insert(end, font_dict_entry_);
        changed = true;
      }
    } else {
      const size_t limit = end != std::string::npos ? end : d.size();
      size_t value = first_non_white(d, font + 5);
      if (value != std::string::npos && value >= limit) value = std::string::npos;
      size_t font_end = std::string::npos;
      if (starts_dict_at(d, value)) font_end = find_dict_end(d.data(), d.size(), value);
      if (font_end != std::string::npos) {
        d.insert(font_end, fonts_);
        changed = true;
      } else if (is_digit_at(d, value) && font_object(d, value)) {
        return true;
      } else if (end != std::string::npos) {
        d.insert(end, font_dict_entry_);
        changed = true;
      }
    }
    if (!changed) return true;
    if (on_page) {
      page_dict = d;
    } else {
      write(num, gen, d);
    }
    return true;
  }

  // The /Resources value is a reference to object r.
  void indirect(int r) {
    const KorPdfObject resources = read(r);
    std::string d = resources.dict;
    const size_t font = KorExtract::find_dict_key(d, "/Font");
    if (font != std::string::npos) {
      const size_t value = first_non_white(d, font + 5);
      if (starts_dict_at(d, value)) {
        const size_t font_end = find_dict_end(d.data(), d.size(), value);
        if (font_end != std::string::npos) {
          d.insert(font_end, fonts_);
          write(r, resources.gen, d);
          return;
        }
      } else if (is_digit_at(d, value) && font_object(d, value)) {
        return;
      }
    }
    if (insert_before_last_close(d, font_dict_entry_)) write(r, resources.gen, d);
  }

  // The /Font value at position is a reference; true when its dictionary took the fonts.
  bool font_object(const std::string& d, size_t position) {
    const auto f = object_number_at(d, position);
    if (!f) return false;
    const KorPdfObject fonts = read(*f);
    std::string fd = fonts.dict;
    if (!insert_before_last_close(fd, fonts_)) return false;
    write(*f, fonts.gen, fd);
    return true;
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
