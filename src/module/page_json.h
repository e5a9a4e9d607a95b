// The page JSON: the page dictionary's content as JSON, keys in byte order, compact.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "extract/extracted_page.h"

namespace KorExtract {

// The page as a JSON tree; no Python object is touched, so it may run on any thread.
nlohmann::json build_page_json(const ExtractedPage& page, int page_index, bool include_chars,
                               bool sort);

// The compact dump of a page tree: no spaces, UTF-8 kept, invalid UTF-8 throws type_error 316.
std::string dump_page_json(const nlohmann::json& value);

// The same text as dump_page_json(build_page_json(...)), written directly: building a tree
// node per character costs more than the rest of the output. bench/page_json_bench: the direct
// writer takes 0.13x the time of tree and dump without characters, 0.09x with them.
std::string page_json_text(const ExtractedPage& page, int page_index, bool include_chars,
                           bool sort);
// The same text appended to out.
void append_page_json(std::string& out, const ExtractedPage& page, int page_index,
                      bool include_chars, bool sort);

}  // namespace KorExtract
