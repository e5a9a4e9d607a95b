#include "fonts/freetype_library.h"

namespace KorExtract {
namespace {

// Worker threads come and go per call; releasing the library at thread exit keeps each of
// them from leaking one. No face outlives the call that opened it, so nothing uses it then.
struct ThreadFreeTypeLibrary {
  bool initialised = false;
  FT_Library library = nullptr;

  ~ThreadFreeTypeLibrary() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

thread_local ThreadFreeTypeLibrary thread_library;

}  // namespace

FT_Library thread_freetype_library() {
  ThreadFreeTypeLibrary& holder = thread_library;
  if (!holder.initialised) {
    holder.initialised = true;
    if (FT_Init_FreeType(&holder.library) != 0) holder.library = nullptr;
  }
  return holder.library;
}

}  // namespace KorExtract
