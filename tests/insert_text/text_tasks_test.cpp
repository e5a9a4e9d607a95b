#include "insert_text/text_tasks.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Korvane::PageTaskMap;
using Korvane::parse_text_tasks;

constexpr const char* kTask = R"({"text":"t","rect":[1,2,3,4],"color":[0,0,0]})";

std::string task_with(const std::string& members) {
  return std::string(R"({"rect":[1,2,3,4],"color":[0,0,0])") + (members.empty() ? "" : ",") +
         members + "}";
}

// The pages of a parse and, per page, the texts of its tasks.
std::vector<std::pair<int, std::vector<std::string>>> pages_of(const PageTaskMap& map) {
  std::vector<std::pair<int, std::vector<std::string>>> out;
  for (const auto& [page, tasks] : map) {
    std::vector<std::string> texts;
    for (const auto& t : tasks) texts.push_back(t.text);
    out.emplace_back(page, texts);
  }
  return out;
}

TEST(TextTasks, MinimalTaskAndDefaults) {
  const PageTaskMap map = parse_text_tasks(std::string(R"({"0":[)") + kTask + "]}");
  ASSERT_EQ(map.size(), 1u);
  const auto& t = map.at(0).at(0);
  EXPECT_EQ(t.text, "t");
  EXPECT_EQ(std::vector<float>(t.rect, t.rect + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(t.size, 12.0f);
  EXPECT_FALSE(t.bold || t.italic || t.multiline);
  EXPECT_EQ(t.font_family, "");
}

TEST(TextTasks, EveryFieldIsRead) {
  const PageTaskMap map = parse_text_tasks(
      R"({"3":[{"text":"x","rect":[0.5,1,2,3,99],"size":9.5,"color":[10,20,30,40],
          "bold":true,"italic":true,"multiline":true,"font_family":"DejaVu Serif",
          "unknown":{"ignored":1}}]})");
  const auto& t = map.at(3).at(0);
  EXPECT_EQ(std::vector<float>(t.rect, t.rect + 4), (std::vector<float>{0.5f, 1, 2, 3}));
  EXPECT_EQ(t.size, 9.5f);
  EXPECT_EQ(std::vector<int>(t.color, t.color + 3), (std::vector<int>{10, 20, 30}));
  EXPECT_TRUE(t.bold && t.italic && t.multiline);
  EXPECT_EQ(t.font_family, "DejaVu Serif");
}

TEST(TextTasks, AcceptedShapes) {
  struct Case {
    std::string json;
    std::vector<std::pair<int, std::vector<std::string>>> pages;
  };
  const std::string a = task_with(R"("text":"a")"), b = task_with(R"("text":"b")"),
                    c = task_with(R"("text":"c")");
  const std::vector<Case> cases = {
      {"{}", {}},
      {"null", {}},
      {" \n null \t", {}},
      {R"({"0":[],"4":[]})", {{0, {}}, {4, {}}}},
      {R"({"2":null})", {{2, {}}}},
      // An array addresses pages 0, 1, 2 in order.
      {"[[" + a + "],null,[" + b + "," + c + "]]", {{0, {"a"}}, {1, {}}, {2, {"b", "c"}}}},
      // A task list given as an object: its members in name order.
      {R"({"1":{"z":)" + a + R"(,"m":)" + b + "}}", {{1, {"b", "a"}}}},
      // " 2", "02" and "2" all name page 2; "2" comes last in byte order and wins.
      {R"({"2":[)" + c + R"(]," 2":[)" + a + R"(],"02":[)" + b + "]}", {{2, {"c"}}}},
      // Of two equal member names the later one is kept.
      {R"({"0":[)" + a + R"(],"0":[)" + b + "]}", {{0, {"b"}}}},
      // Names are read like decimal text: digits then anything, a sign, leading space.
      {R"({"5x":[)" + a + R"(],"3.9":[)" + b + R"(],"-1":[)" + c + "]}",
       {{-1, {"c"}}, {3, {"b"}}, {5, {"a"}}}},
      // A task without text is kept, with an empty text.
      {"[[" + task_with("") + "]]", {{0, {""}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(pages_of(parse_text_tasks(c.json)), c.pages);
  }
}

TEST(TextTasks, ColourComponentsAreConvertedAndClamped) {
  struct Case {
    std::string color;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"[true,0,0.9]", {1, 0, 0}},
      {"[false,254.99,-0.5]", {0, 254, 0}},
      {"[300,-7,1e300]", {255, 0, 255}},
      {"[-1e300,256,3.5e38]", {0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    const auto map = parse_text_tasks(R"({"0":[{"rect":[0,0,1,1],"color":)" + c.color + "}]}");
    const auto& t = map.at(0).at(0);
    EXPECT_EQ(std::vector<int>(t.color, t.color + 3), c.expected);
  }
}

TEST(TextTasks, EveryFaultIsAJsonParseError) {
  struct Case {
    std::string json;
    std::string reason;  // part of the message after the prefix; empty when any will do
  };
  const std::string no_rect = R"({"color":[0,0,0]})";
  const std::vector<Case> cases = {
      {"", ""},
      {"{", ""},
      {"{} {}", ""},                       // nothing may follow the value
      {"{} // comment", ""},               // no comments
      {R"("text")", "stoi"},               // string, number or boolean at the top
      {"7", "stoi"},
      {"true", "stoi"},
      {R"({"x":[]})", "stoi"},             // a page name without digits
      {R"({"99999999999":[]})", "stoi"},   // out of the int range
      {R"({"0":[)" + no_rect + "]}", "null"},
      {R"({"0":[{"rect":[0,0,1,1]}]})", "null"},
      {R"({"0":[{"rect":[0,0,1],"color":[0,0,0]}]})", "null"},  // too few elements
      {R"({"0":[{"rect":[0,0,1,1],"color":[0,0]}]})", "null"},
      {R"({"0":[{"rect":"wide","color":[0,0,0]}]})", ""},
      {R"({"0":[{"rect":[0,0,1,"1"],"color":[0,0,0]}]})", "string"},
      {"[[" + task_with(R"("size":true)") + "]]", "boolean"},
      {"[[" + task_with(R"("size":"12")") + "]]", "string"},
      {"[[" + task_with(R"("text":5)") + "]]", "number"},
      {"[[" + task_with(R"("bold":1)") + "]]", "number"},
      {"[[" + task_with(R"("italic":null)") + "]]", "null"},
      {"[[" + task_with(R"("multiline":"yes")") + "]]", "string"},
      {"[[" + task_with(R"("font_family":[])") + "]]", "array"},
      {"[[" + task_with(R"("color":["red",0,0])") + "]]", "string"},
      {R"({"0":5})", "number"},            // a single value taken as one task
      // Deep nesting is read and released without recursion.
      {std::string(200000, '[') + std::string(200000, ']'), "array"},
      {R"({"0":[7]})", "number"},
      // A number beyond double precision is refused by the reader.
      {"[[" + task_with(R"("size":1e999)") + "]]", "overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      parse_text_tasks(c.json);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("JSON parse error: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.reason, 18), std::string::npos) << message;
      if (c.reason == "stoi") {
        EXPECT_EQ(message, "JSON parse error: stoi");
      }
    }
  }
}

// A number within double precision but beyond single precision is read as an infinity of its
// sign, for the driver to refuse with the box named (the reader knows no page or box).
TEST(TextTasks, NumbersBeyondSinglePrecisionBecomeInfinities) {
  const float inf = std::numeric_limits<float>::infinity();
  const auto map = parse_text_tasks("[[" + task_with(R"("size":-1e39)") + "," +
                                    R"({"rect":[0,-1e300,4e38,3.4e38],"color":[0,0,0]}]])");
  const auto& tasks = map.at(0);
  EXPECT_EQ(tasks.at(0).size, -inf);
  EXPECT_EQ(std::vector<float>(tasks.at(1).rect, tasks.at(1).rect + 4),
            (std::vector<float>{0, -inf, inf, 3.4e38f}));
}

}  // namespace
