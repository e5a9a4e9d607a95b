/*
 * Gives font readers a stream's decoded bytes, or its stored bytes when decoding yields nothing.
 */
#include "fonts/font_streams.h"

#include "pdf/stream_decoder.h"

namespace KorExtract {

std::vector<uint8_t> font_stream_content(KorPdfDocument& doc, const KorPdfObject& obj) {
  std::vector<uint8_t> bytes = decode_stream(obj.stream, obj.dict, &doc);
  if (bytes.empty()) bytes = obj.stream;
  return bytes;
}

}  // namespace KorExtract
