// The tiling patterns and soft masks that a page's content and the streams it draws paint
// with, read from a document.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "redact/content_rewriter.h"
#include "redact/content_tokens.h"

namespace korvane {

// The key under which a resource name is compared with names from content: #xx escapes
// decoded, as readers compare names.
std::string resource_key(const std::string& name);

// visit(keyword, key) for each operator of decoded content whose last operand is a name, with
// that name's resource_key.
template <typename Visit>
void for_each_named_operator(const std::vector<uint8_t>& content, Visit&& visit) {
  Token token;
  std::string last_name;  // the operand just before, when it is a name
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t next = next_content_token(content.data(), pos, content.size(), token);
    if (next <= pos) break;
    pos = next;
    if (token.type == Token::kOperator) {
      if (!last_name.empty()) visit(token.keyword, last_name);
      last_name.clear();
    } else if (token.type != Token::kNone) {
      last_name = token.type == Token::kName ? resource_key(token.name) : std::string();
    }
  }
}

// One page call's lookups, each answer read once. Not shared between threads.
class DocumentPaintResources : public PaintResources {
 public:
  DocumentPaintResources(KorExtract::KorPdfDocument& doc, int page_index)
      : doc_(doc), page_index_(page_index) {}

  std::optional<KorPatternCell> tiling_pattern(int stream_id, const std::string& name) override;
  std::optional<KorSoftMaskGroup> soft_mask(int stream_id, const std::string& name) override;

 private:
  // The page's resources (stream_id 0), or the stream object's own; no value when it has none.
  std::optional<std::string> resources_of(int stream_id);
  // The entries of one category dictionary of the stream's resources, by name (decoded): the
  // object each names (above 0), else its dictionary written in place. Read once per stream,
  // since a page may name one of hundreds of graphics states at every gs.
  using CategoryEntries = std::map<std::string, std::pair<int, std::string>>;
  const CategoryEntries& entries(int stream_id, const std::string& resources,
                                 const char* category);

  // What read(resources) answers for the stream's resources, read once per stream and name;
  // no value when the stream has none of its own.
  template <typename Answer, typename Read>
  std::optional<Answer> answer(std::map<std::pair<int, std::string>, std::optional<Answer>>& memo,
                               int stream_id, const std::string& name, Read&& read) {
    const auto key = std::make_pair(stream_id, name);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    std::optional<Answer> out;
    if (const std::optional<std::string> resources = resources_of(stream_id)) {
      out = read(*resources);
    }
    return memo.emplace(key, std::move(out)).first->second;
  }

  KorExtract::KorPdfDocument& doc_;
  const int page_index_;
  std::map<int, std::optional<std::string>> resources_;
  std::map<std::pair<int, std::string>, CategoryEntries> entries_;
  std::map<std::pair<int, std::string>, std::optional<KorPatternCell>> patterns_;
  std::map<std::pair<int, std::string>, std::optional<KorSoftMaskGroup>> masks_;
};

}  // namespace korvane
