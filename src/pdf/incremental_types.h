// What redaction and text insertion hand to the incremental writers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KorExtract {

// Object number to the complete text of one indirect object ("N G obj" ... "endobj").
using ObjectTextMap = std::map<int, std::string>;
// 0-based page index to the page's new content bytes (written without a filter).
using PageContentMap = std::map<int, std::vector<uint8_t>>;
// Object number to the new raw bytes of an existing stream object (no filter).
using StreamBytesMap = std::map<int, std::vector<uint8_t>>;

}  // namespace KorExtract
