#include "insert_text/text_tasks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace Korvane {
namespace {

using nlohmann::json;

// Element i of an array, or null when the array is missing or too short: a missing or short
// "rect" or "color" then fails the conversion to a number like a null element does.
const json& element_or_null(const json& value, size_t index) {
  static const json null_value;
  if (value.is_array()) return index < value.size() ? value[index] : null_value;
  if (value.is_null()) return null_value;
  return value.at(index);  // throws the reader's type error for a non-array
}

const json& member_or_null(const json& task, const char* key) {
  static const json null_value;
  const auto it = task.find(key);
  return it == task.end() ? null_value : *it;
}

// A size or coordinate narrowed to float. A number beyond single precision becomes an
// infinity of its sign: the driver refuses it naming the box's page and index, which only
// it knows as the caller does (the reader refuses numbers beyond double precision).
float narrowed(const json& value) {
  const double number = value.get<double>();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (std::fabs(number) > std::numeric_limits<float>::max()) {
    return number > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(number);
}

// A colour component: truncated toward zero, then clamped to 0..255 so that no conversion
// of a huge or infinite value is undefined.
int32_t color_component(const json& value) {
  const double number = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0)
                                           : value.get<double>();
  if (std::isnan(number)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(number), 0.0, 255.0));
}

KorInsertTextTask read_task(const json& task) {
  if (!task.is_object()) {
    throw std::runtime_error(std::string("a task must be an object, but is ") +
                             task.type_name());
  }
  KorInsertTextTask out;
  if (task.contains("text")) out.text = task["text"].get<std::string>();
  const json& rect = member_or_null(task, "rect");
  for (size_t i = 0; i < 4; ++i) out.rect[i] = narrowed(element_or_null(rect, i));
  if (task.contains("size")) out.size = narrowed(task["size"]);
  const json& color = member_or_null(task, "color");
  for (size_t i = 0; i < 3; ++i) out.color[i] = color_component(element_or_null(color, i));
  if (task.contains("bold")) out.bold = task["bold"].get<bool>();
  if (task.contains("italic")) out.italic = task["italic"].get<bool>();
  if (task.contains("multiline")) out.multiline = task["multiline"].get<bool>();
  if (task.contains("font_family")) out.font_family = task["font_family"].get<std::string>();
  return out;
}

std::vector<KorInsertTextTask> read_page_tasks(const json& list) {
  std::vector<KorInsertTextTask> tasks;
  if (list.is_null()) return tasks;
  if (list.is_array() || list.is_object()) {
    // An object's members come in name order: the reader keeps them sorted.
    for (const json& task : list) tasks.push_back(read_task(task));
  } else {
    tasks.push_back(read_task(list));
  }
  return tasks;
}

void store_page(PageTaskMap& pages, const std::string& name, const json& list) {
  const int page = std::stoi(name);  // "stoi" on a name without digits or out of range
  pages[page] = read_page_tasks(list);
}

}  // namespace

PageTaskMap parse_text_tasks(const std::string& json_str) {
  try {
    const json root = json::parse(json_str, nullptr, /*allow_exceptions=*/true,
                                  /*ignore_comments=*/false);
    PageTaskMap pages;
    if (root.is_object()) {
      for (const auto& [name, list] : root.items()) store_page(pages, name, list);
    } else if (root.is_array()) {
      for (size_t i = 0; i < root.size(); ++i) store_page(pages, std::to_string(i), root[i]);
    } else if (!root.is_null()) {
      store_page(pages, "", root);
    }
    return pages;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("JSON parse error: ") + e.what());
  }
}

}  // namespace Korvane
