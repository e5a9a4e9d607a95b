// The calling thread's FreeType library, shared by every FreeType user on that thread.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace KorExtract {

// Created on the thread's first call and released when the thread ends. Null for good on a
// thread whose creation failed: callers then go on without FreeType. Faces opened on it must
// be closed before the call that opened them returns.
FT_Library thread_freetype_library();

}  // namespace KorExtract
