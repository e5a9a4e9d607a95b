// The cache of decoded form XObject contents.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace KorExtract {

// Form XObject object number to its decoded content (possibly empty).
using FormContentCache = std::unordered_map<int, std::shared_ptr<const std::vector<uint8_t>>>;

}  // namespace KorExtract
