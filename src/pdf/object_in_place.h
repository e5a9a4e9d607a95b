// Reading an object without copying its stream data out of the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdf/pdf_object.h"

namespace KorExtract {

class KorPdfDocument;

// Where an object's stream data lies in the document's bytes.
struct StreamInFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// read_obj_from_offset, except that with in_place set the stream data stays in the file:
// has_stream is set as usual, *in_place receives the data's place and obj.stream stays empty;
// body is then left empty unless the dictionary had to be taken from it. Null in_place gives
// exactly read_obj_from_offset's object.
KorPdfObject read_obj_from_offset_in_place(KorPdfDocument& doc, int id, size_t offset,
                                           StreamInFile* in_place);

}  // namespace KorExtract
