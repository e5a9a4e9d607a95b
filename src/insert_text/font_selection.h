// Choosing one loaded font per text box: by coverage of its text first, then by family, then
// by the wanted style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "insert_text/font_slot.h"
#include "insert_text/text_tasks.h"

namespace Korvane {

// Code points of UTF-8 text. A stray continuation byte or a byte 0xF8..0xFF gives 0; a
// sequence cut short by the end of the text ends the decoding.
std::vector<uint32_t> utf8_to_codepoints(const std::string& text);

// The code points of utf8_to_codepoints, each once, in the order of their first appearance:
// what font choice needs of a text, however long.
std::vector<uint32_t> distinct_codepoints(const std::string& text);

// The character that starts at byte i (< text.size()) as utf8_to_codepoints reads it: its code
// point into value, and the byte after it; std::string::npos when the end of the text cuts it
// short.
size_t decode_utf8_at(const std::string& text, size_t i, uint32_t& value);

// The matching key of a font name: subset prefix and one style suffix removed, then only
// ASCII letters and digits, lower-cased.
std::string normalize_font_name(const std::string& name);

// The first slot, wanted style table first, that covers every drawn code point and belongs to
// the wanted family; else the first that covers them; else null (also for an empty text).
// Line feeds and carriage returns are never drawn, so no font has to map them. Call with
// font_mutex held; the slot stays valid while it is held.
FontSlot* select_font_slot(const KorInsertTextTask& task, const std::vector<uint32_t>& codepoints);

// The drawn code points that no loaded font covers, each once, in the order of their first
// appearance. Call with font_mutex held.
std::vector<uint32_t> uncovered_codepoints(const std::vector<uint32_t>& codepoints);

}  // namespace Korvane
