// Code-point classes that text layout decides by.
#pragma once

namespace KorExtract {

// U+002D, U+00AD, U+2010..U+2015, U+2212, U+FE63, U+FF0D: a line ending in one continues in
// the next line.
bool is_hyphen_like(int code_point);

// Bullets and similar list marks: a line that starts with one does not open a paragraph when
// the next line is indented.
bool is_bullet(int code_point);

// Whether a gap after this code point stands for a word space (Latin, Greek, Cyrillic, Hebrew,
// Arabic, general punctuation and Hangul); scripts written without spaces (Han, Kana) say no,
// and so does U+0020 itself.
bool gap_needs_space_after(int code_point);

}  // namespace KorExtract
