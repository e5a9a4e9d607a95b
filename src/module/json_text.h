// Pieces of compact JSON text, byte for byte as the JSON library (nlohmann) dumps them, so a
// page can be written without building its tree first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace KorExtract {

// Shortest round-trip form by the library's own conversion; NaN and infinities as null.
void append_json_double(std::string& out, double value);
void append_json_int(std::string& out, int64_t value);
void append_json_uint(std::string& out, uint64_t value);

// Quoted and escaped, non-ASCII kept as UTF-8. Text that is not valid UTF-8 throws the
// library's type_error 316 with the library's message, as its strict dump does.
void append_json_string(std::string& out, std::string_view text);

}  // namespace KorExtract
