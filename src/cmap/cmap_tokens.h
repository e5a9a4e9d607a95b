// Cutting CMap stream text into tokens, and reading string and number tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

// Longest string token the readers accept, and the length at which a literal string token stops
// growing while tokenising.
inline constexpr size_t kCMapMaxStringToken = 4096;

// Tokens of a CMap text. With literal_strings, "(" opens a literal string token and ")" ends an
// ordinary token; without, both are ordinary characters (the codespace reader's view).
std::vector<std::string> tokenize_cmap(const std::vector<uint8_t>& data, bool literal_strings);

// "<...>" with at least two characters, and not "<<" or ">>".
bool is_cmap_hex_string_token(const std::string& token);
// "(" first; whether it closes is left to the readers.
bool is_cmap_literal_string_token(const std::string& token);

// Bytes of a hex or literal string token (2 to 4096 characters) appended to out; true when out
// is non-empty afterwards.
bool cmap_token_bytes(const std::string& token, std::vector<uint8_t>& out);
// A hex string read as one big-endian code of at most 0xFFFFFFFF; codes above 0x7FFFFFFF come
// out as the int of the same 32 bits (negative).
bool cmap_hex_code(const std::string& token, int& code);
// A string token read as UTF-16BE text; code points appended to out (callers discard out on false).
bool utf16be_to_codepoints(const std::string& token, std::vector<int>& out);
// The hex-string reading of cmap_token_bytes without its length limit.
bool read_cmap_hex_token(const std::string& token, std::vector<uint8_t>& out);
// A whole token read as a decimal number (optional sign) that fits 32 bits signed.
bool cmap_decimal_token(const std::string& token, int& value);

}  // namespace KorExtract
