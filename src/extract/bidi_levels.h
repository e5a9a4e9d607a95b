// Bidi embedding levels of a line's characters through MuPDF's Unicode bidi algorithm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extract/kor_char.h"

struct fz_context;

namespace KorExtract {

// True for the strong right-to-left bidi classes R, AL, RLE and RLO.
bool is_strong_rtl(int32_t code_point);

// Sets bidi of every character to its resolved embedding level, the characters taken as one
// paragraph in the given order; the paragraph direction comes from the first strong character
// (left to right when there is none). Runs on the calling thread's MuPDF context.
void resolve_bidi_levels(std::vector<KorChar>& chars);

// What on_bidi_fragment writes into: the code points handed to MuPDF and the characters they
// came from, index for index.
struct BidiFragmentTarget {
  const uint32_t* text = nullptr;
  KorChar* chars = nullptr;
  size_t count = 0;
};

// MuPDF's fragment callback: writes the fragment's level into the characters it covers.
void on_bidi_fragment(const uint32_t* fragment, size_t length, int level, int script, void* arg);

}  // namespace KorExtract
